#include "platform/process/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/bounded_child.h"
#include "support/process_memory.h"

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

// "start", `zeros` zero bytes and "end", written on both streams at once.
std::vector<std::string> chatty_child(std::uint64_t zeros) {
  return sh("emit() { printf start; head -c " + std::to_string(zeros) +
            " /dev/zero; printf end; }; emit >&2 & emit; wait");
}

// A child that writes far more than is kept: each stream keeps its first and
// its last MiB around the count of the bytes left out, and the child is
// drained to its end, never blocked on a full pipe. One byte past the two
// MiB is already left out.
TEST(RunCapture, KeepsTheFirstAndLastMegabyteOfEachStream) {
  constexpr std::size_t kept = kept_stream_bytes;
  const auto kept_text = [&](std::uint64_t zeros) {
    const std::uint64_t total = zeros + 8;
    if (total <= 2 * kept) return "start" + std::string(zeros, '\0') + "end";
    return "start" + std::string(kept - 5, '\0') + "\n[... " + std::to_string(total - 2 * kept) +
           " octets omis ...]\n" + std::string(kept - 3, '\0') + "end";
  };
  for (const std::uint64_t zeros :
       {std::uint64_t{2 * kept - 8}, std::uint64_t{2 * kept - 7}, std::uint64_t{64} << 20}) {
    auto run = run_capture(chatty_child(zeros), 60s);
    ASSERT_TRUE(run.has_value()) << zeros;
    EXPECT_TRUE(run->status.success()) << zeros;
    const std::string expected = kept_text(zeros);
    EXPECT_EQ(run->out.size(), expected.size()) << zeros;
    EXPECT_TRUE(run->out == expected) << zeros << ": the output kept is not its first and last MiB";
    EXPECT_TRUE(run->err == expected) << zeros << ": the error stream kept is not its first and last MiB";
  }
}

// 128 MiB written add a few MB to the launcher, not the 128 it held.
TEST(RunCapture, AChildThatWritesWithoutEndHoldsLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own bookkeeping holds freed memory";
#endif
  const int code = test::run_bounded([] {
    const long before = static_cast<long>(test::status_kb("VmRSS:"));
    auto run = run_capture(chatty_child(std::uint64_t{64} << 20), 60s);
    if (!run || !run->status.success()) return 250;
    const long grown_mb = (static_cast<long>(test::status_kb("VmHWM:")) - before) / 1024;
    return static_cast<int>(std::clamp(grown_mb, 0L, 249L));
  });
  ASSERT_GE(code, 0) << "the run was ended by signal " << -code;
  ASSERT_NE(code, 250) << "the child did not run to its end";
  RecordProperty("grown_mb", code);
  EXPECT_LT(code, 16) << "MB of peak resident memory added";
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
