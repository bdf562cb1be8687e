// The children a killed "launcher" leaves: a test forks a copy of itself that
// runs the real starting code, kills it outright, and sees whether what it
// started is still there. The test process becomes the orphans' subreaper, so
// it can wait for them itself.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "support/temp_dir.h"

namespace velmora::test {

// Orphans of this process's children come to it.
inline bool adopt_orphans() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

// A shell line that writes the shell's pid into `file`, then becomes `program`
// (same pid).
inline std::string write_pid_then(const std::filesystem::path& file, const std::string& program) {
  return "echo $$ > '" + file.string() + "'; exec " + program;
}

// The pid written in `file` once it is whole; -1 when none came within a minute.
inline pid_t written_pid(const std::filesystem::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
      const std::string text = read_text(file);
      if (text.ends_with('\n')) return static_cast<pid_t>(std::stoi(text));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

// Kills the forked launcher outright and waits for it.
inline bool kill_outright(pid_t launcher) {
  int status = 0;
  return ::kill(launcher, SIGKILL) == 0 && ::waitpid(launcher, &status, 0) == launcher;
}

// Whether the adopted orphan `pid` ended within `limit`; ended (and reaped) in
// every case.
inline bool ended_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return false;
}

}  // namespace velmora::test
