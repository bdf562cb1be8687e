// Runs a piece of a test in a child process bounded in time and memory, for
// what must answer at once whatever stands in its way: a wait that never ends
// is cut by the alarm, an endless read by the address-space limit (its
// allocation fails), instead of holding the test or filling the machine.
//
//   const int code = test::run_bounded([&] { ...; return grown_mb; });
//   ASSERT_GE(code, 0) << "killed by signal " << -code;
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <functional>

#include "support/process_memory.h"

namespace velmora::test {

// The child's exit code (what `work` gave, 0 to 255), or minus the signal
// that ended it (SIGALRM past `seconds`, SIGABRT for an allocation refused
// past `extra_mb` more than the test held). The address sanitizer reserves
// its shadow memory as address space, so the memory bound is left off there.
inline int run_bounded(const std::function<int()>& work, unsigned seconds = 10,
                       unsigned long extra_mb = 1024) {
  const pid_t child = ::fork();
  if (child < 0) return -255;
  if (child == 0) {
    ::alarm(seconds);
#if !defined(__SANITIZE_ADDRESS__)
    const rlim_t limit = (status_kb("VmSize:") + extra_mb * 1024) * 1024;
    const rlimit bound{limit, limit};
    ::setrlimit(RLIMIT_AS, &bound);
#else
    (void)extra_mb;
#endif
    int code = 255;
    try {
      code = work();
    } catch (const std::exception&) {
      std::abort();
    }
    std::_Exit(code);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -255;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace velmora::test
