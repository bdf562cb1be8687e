// Copies of the game's output streams in its log files.
//
// Each stream is copied by a detached thread of its own until the game closes
// it; the copies outlive the launch that started them. Their failures are
// never reported: a log that cannot be written only loses that output (the
// stream is still drained, so the game never blocks on a full pipe).
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/fs/fd.h"

namespace velmora::launch {

inline constexpr std::string_view stdout_log_name = "java-stdout.log";
inline constexpr std::string_view stderr_log_name = "java-stderr.log";

// Creates or empties a log file now, readable by its owner only (0600); a
// symbolic link, a second name of another file or a named pipe at that name
// is replaced by the new file, never written through. An invalid Fd when that
// fails.
fs::Fd open_log(const std::filesystem::path& path);

class LogCopies {
 public:
  LogCopies();

  // Starts copying `stream` into `log` (which may be invalid: then the stream
  // is read and dropped).
  void start(fs::Fd stream, fs::Fd log);

  // True once every started copy has reached the end of its stream, waiting
  // at most `limit`.
  bool wait_finished(std::chrono::milliseconds limit) const;

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace velmora::launch
