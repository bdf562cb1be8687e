// Start a long-lived program (the game) and watch it for a while.
//
// The child leads a session of its own, so it outlives the launcher and no
// terminal signal of the launcher reaches it. Its standard output and error
// are pipes handed to the caller, who must drain both; standard input and the
// environment are the launcher's. A waiter thread reaps the child as soon as it
// ends, so no zombie is left whether or not anyone still watches it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/fd.h"
#include "platform/process/error.h"
#include "platform/process/exit_status.h"

namespace velmora::process {

struct StartOptions {
  std::filesystem::path working_dir;
};

class Child {
 public:
  struct Shared;  // the waiter thread's side

  Child(pid_t pid, fs::Fd out, fs::Fd err, std::shared_ptr<Shared> shared);

  pid_t pid() const { return pid_; }
  // The read ends of the child's output streams; each can be taken once.
  fs::Fd take_stdout() { return std::move(out_); }
  fs::Fd take_stderr() { return std::move(err_); }

  // The exit status once the child has ended, waiting at most `limit`;
  // none while it still runs.
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit) const;

 private:
  pid_t pid_;
  fs::Fd out_;
  fs::Fd err_;
  std::shared_ptr<Shared> shared_;
};

// `argv[0]` is the program: a path, or a bare name looked up on PATH.
// Fails when the working folder or the program cannot be used.
std::expected<Child, Error> start(const std::vector<std::string>& argv, const StartOptions& options);

}  // namespace velmora::process
