#include "platform/fs/fd.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace velmora::fs {
namespace {

// A start under the usual soft limit of 1,024 (or less) ends with the hard
// one; the test runs in a child so that this process keeps its own limits.
TEST(DescriptorLimit, TheSoftLimitIsRaisedToTheHardOne) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  if (before.rlim_max <= 64) GTEST_SKIP() << "the hard limit leaves nothing to raise";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit lowered = before;
    lowered.rlim_cur = 64;
    if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) std::_Exit(10);
    auto raised = raise_descriptor_limit();
    rlimit after{};
    if (::getrlimit(RLIMIT_NOFILE, &after) != 0) std::_Exit(11);
    if (!raised || *raised != after.rlim_cur) std::_Exit(12);
    std::_Exit(after.rlim_cur == before.rlim_max ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace velmora::fs
