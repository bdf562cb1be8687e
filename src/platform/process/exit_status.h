// How a child process ended: with an exit code, or killed by a signal.
#pragma once

#include <string>

namespace velmora::process {

struct ExitStatus {
  enum class Kind { code, signal };
  Kind kind = Kind::code;
  int value = 0;  // the exit code, or the signal number

  bool success() const { return kind == Kind::code && value == 0; }
  // "1" for an exit code, "signal 9" for a signal.
  std::string text() const;
  // From a status that waitpid() reported.
  static ExitStatus from_wait_status(int status);

  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

}  // namespace velmora::process
