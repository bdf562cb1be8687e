// A window stand-in that keeps every "download-progress" text sent to it, in order.
// Long work may report from another thread, so it locks.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "progress/progress.h"

namespace velmora::test {

class ProgressRecorder : public progress::EventSink {
 public:
  void emit(std::string_view event, std::string payload) override {
    std::lock_guard guard(mutex_);
    if (event == progress::event_name) texts_.push_back(std::move(payload));
  }
  std::vector<std::string> texts() {
    std::lock_guard guard(mutex_);
    return texts_;
  }
  void clear() {
    std::lock_guard guard(mutex_);
    texts_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

}  // namespace velmora::test
