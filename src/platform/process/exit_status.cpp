/*
 * Turns a waitpid() status into an exit code or signal number and words it.
 */
#include "platform/process/exit_status.h"

#include <sys/wait.h>

namespace velmora::process {

std::string ExitStatus::text() const {
  if (kind == Kind::signal) return "signal " + std::to_string(value);
  return std::to_string(value);
}

ExitStatus ExitStatus::from_wait_status(int status) {
  // WEXITSTATUS is meaningful only without a signal death.
  if (WIFSIGNALED(status)) return {Kind::signal, WTERMSIG(status)};
  return {Kind::code, WEXITSTATUS(status)};
}

}  // namespace velmora::process
