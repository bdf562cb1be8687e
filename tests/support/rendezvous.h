// Answers that wait for one another, to show without timing that fetches run
// together: every request is held until `wanted` requests wait at the same
// time, then each gets `reply`. A request that comes alone is never answered
// well (503 after a bound that only keeps a broken build from hanging).
//
//   test::Rendezvous rendezvous(8, jar_reply);
//   server.on("GET", path, [&](const test::RecordedRequest&) { return rendezvous.answer(); });
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "support/fake_server.h"

namespace velmora::test {

class Rendezvous {
 public:
  Rendezvous(std::size_t wanted, Reply reply) : wanted_(wanted), reply_(std::move(reply)) {}

  Reply answer() {
    std::unique_lock lock(mutex_);
    most_ = std::max(most_, ++waiting_);
    met_.notify_all();
    const bool met = met_.wait_for(lock, std::chrono::seconds(30), [&] { return most_ >= wanted_; });
    --waiting_;
    return met ? reply_ : Reply{503, "alone", "text/plain"};
  }
  // The most requests that waited at once.
  std::size_t most() const {
    std::lock_guard lock(mutex_);
    return most_;
  }

 private:
  const std::size_t wanted_;
  const Reply reply_;
  mutable std::mutex mutex_;
  std::condition_variable met_;
  std::size_t waiting_ = 0, most_ = 0;
};

}  // namespace velmora::test
