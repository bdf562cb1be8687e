// A fake's answer held back until the test lets it go, so that a test can
// run a second command while the first waits on the network, without timing.
//
//   test::HeldReply held;
//   server.on("GET", "/slow", held.around([](const auto&) { return Reply{200, "late"}; }));
//   start the first command; held.wait_until_asked();
//   run the second command; held.release(); wait for the first.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "support/fake_server.h"

namespace velmora::test {

class HeldReply {
 public:
  // `inner`'s reply, given once the request has come and release() was called.
  FakeServer::Handler around(FakeServer::Handler inner) {
    return [state = state_, inner = std::move(inner)](const RecordedRequest& request) {
      std::unique_lock lock(state->mutex);
      state->asked = true;
      state->signal.notify_all();
      state->signal.wait(lock, [&] { return state->released; });
      lock.unlock();
      return inner(request);
    };
  }

  void wait_until_asked() {
    std::unique_lock lock(state_->mutex);
    state_->signal.wait(lock, [&] { return state_->asked; });
  }

  void release() {
    std::lock_guard guard(state_->mutex);
    state_->released = true;
    state_->signal.notify_all();
  }

  ~HeldReply() { release(); }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable signal;
    bool asked = false;
    bool released = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace velmora::test
