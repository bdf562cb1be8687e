// A disk that holds one file back: the writer that takes the file waits at
// its first piece until the test lets it go, so that a test can see what the
// other downloads do meanwhile, without timing.
//
//   test::HeldWrite held(url_of_the_large_file);
//   detail::FileWriters writers(threads, bounds, room, held.hook());
//   feed the files; the others are written while the held one waits;
//   held.let_go(); the held file is written too.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "platform/http/file_writers.h"

namespace velmora::test {

class HeldWrite {
 public:
  explicit HeldWrite(std::string url) : url_(std::move(url)) {}
  HeldWrite(const HeldWrite&) = delete;
  HeldWrite& operator=(const HeldWrite&) = delete;

  // The seam given to the writers; it refers to this object, which must
  // outlive them.
  http::detail::BeforeWrite hook() {
    return [this](const http::FileDownload& job) {
      if (job.url != url_) return;
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return let_go_; });
    };
  }
  void let_go() {
    std::lock_guard guard(mutex_);
    let_go_ = true;
    changed_.notify_all();
  }

 private:
  const std::string url_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool let_go_ = false;
};

}  // namespace velmora::test
