// What the launcher started when the launcher is killed outright: a run to
// its end (an installer step, a Java probe) goes with it, the game stays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process/capture.h"
#include "platform/process/child.h"
#include "support/orphans.h"
#include "support/temp_dir.h"

namespace velmora::process {
namespace {

using namespace std::chrono_literals;

// The forked "launcher": starts the script one way or the other, waits for it.
[[noreturn]] void start_and_wait(bool to_its_end, const std::string& script) {
  const std::vector<std::string> argv{"/bin/sh", "-c", script};
  if (to_its_end) {
    (void)run_capture(argv, std::chrono::minutes(10));
  } else if (auto child = start(argv, {std::filesystem::temp_directory_path()})) {
    (void)child->wait_for(std::chrono::minutes(10));
  }
  std::_Exit(0);
}

TEST(LauncherKilled, ARunToItsEndGoesWithItAndTheGameStays) {
  ASSERT_TRUE(test::adopt_orphans());
  for (const bool to_its_end : {true, false}) {
    SCOPED_TRACE(to_its_end ? "run_capture" : "start");
    test::TempDir dir;
    const std::filesystem::path pid_file = dir / "child.pid";
    const pid_t launcher = ::fork();
    ASSERT_GE(launcher, 0);
    if (launcher == 0) start_and_wait(to_its_end, test::write_pid_then(pid_file, "/bin/sleep 600"));

    const pid_t child = test::written_pid(pid_file);
    ASSERT_TRUE(test::kill_outright(launcher));
    ASSERT_GT(child, 0) << "the child never started";
    EXPECT_EQ(test::ended_within(child, 1s), to_its_end);
  }
}

}  // namespace
}  // namespace velmora::process
