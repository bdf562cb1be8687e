#include "platform/process/capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace velmora::process {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> sh(const std::string& script) { return {"/bin/sh", "-c", script}; }

TEST(RunCapture, KeepsBothStreamsApartAndTheExitCode) {
  auto run = run_capture(sh("printf out; printf err >&2; exit 3"), 60s);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->out, "out");
  EXPECT_EQ(run->err, "err");
  EXPECT_EQ(run->status, (ExitStatus{ExitStatus::Kind::code, 3}));
}

// A child that fills its error pipe before writing any output only ends when
// both pipes are drained at the same time.
TEST(RunCapture, DrainsLargeOutputOnBothStreamsAtOnce) {
  auto run = run_capture(
      sh("head -c 1048576 /dev/zero >&2; head -c 1048576 /dev/zero; head -c 65536 /dev/zero >&2"), 60s);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->out.size(), 1048576u);
  EXPECT_EQ(run->err.size(), 1048576u + 65536u);
  EXPECT_TRUE(run->status.success());
}

TEST(RunCapture, GivesNoInput) {
  // With the parent's input the read would wait; /dev/null ends it at once.
  auto run = run_capture(sh("if read line; then echo got; else echo none; fi"), 60s);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->out, "none\n");
}

TEST(RunCapture, ReportsASignalAsSuch) {
  auto run = run_capture(sh("kill -9 $$"), 60s);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->status, (ExitStatus{ExitStatus::Kind::signal, 9}));
  EXPECT_EQ(run->status.text(), "signal 9");
  EXPECT_FALSE(run->status.success());
}

TEST(RunCapture, MissingProgramFailsToStartWithTheSystemText) {
  auto run = run_capture({"/nonexistent/velmora/java", "-version"}, 60s);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().kind, CaptureError::Kind::start_failed);
  EXPECT_EQ(run.error().cause.text(), "No such file or directory (os error 2)");
}

TEST(RunCapture, BareNamesAreLookedUpOnPath) {
  auto run = run_capture({"sh", "-c", "echo found"}, 60s);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->out, "found\n");
}

// The limit kills the child and a helper it left holding the pipes; without
// the group kill the helper would keep the run open for a minute.
TEST(RunCapture, KillsTheWholeGroupWhenTheLimitPasses) {
  auto run = run_capture(sh("/bin/sleep 60 & echo started; exec /bin/sleep 60"), 300ms);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().kind, CaptureError::Kind::timed_out);
}

}  // namespace
}  // namespace velmora::process
