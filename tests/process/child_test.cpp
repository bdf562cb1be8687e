/*
 * Runs real children through start() and checks their working folder, pipes, session, exit status
 * and start errors. Each test makes its own TempDir. Output is read to its end before the exit is
 * awaited, and a start that fails comes back as an error value rather than as a child.
 */
#include "platform/process/child.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/fs/whole_io.h"
#include "support/temp_dir.h"

namespace velmora::process {
namespace {

using namespace std::chrono_literals;

// A failed read turns into the text "read failed", so the caller's comparison fails and shows it.
std::string read_all(fs::Fd fd) { return fs::read_all(fd.get()).value_or("read failed"); }

TEST(StartChild, RunsInTheWorkingFolderWithSeparatePipes) {
  test::TempDir dir;
  auto child = start({"/bin/sh", "-c", "pwd; echo oops >&2; exit 4"}, {dir.path()});
  ASSERT_TRUE(child.has_value());
  // Draining stdout first cannot block the child here: the few bytes on stderr fit in its pipe.
  EXPECT_EQ(read_all(child->take_stdout()), dir.path().string() + "\n");
  EXPECT_EQ(read_all(child->take_stderr()), "oops\n");
  EXPECT_EQ(child->wait_for(60s), (ExitStatus{ExitStatus::Kind::code, 4}));
}

TEST(StartChild, LeadsItsOwnSessionAndIsReapedByTheWaiter) {
  test::TempDir dir;
  // With exec, sleep replaces the shell and keeps its pid, so the SIGKILL below hits the sleep
  // itself.
  auto child = start({"/bin/sh", "-c", "exec /bin/sleep 60"}, {dir.path()});
  ASSERT_TRUE(child.has_value());
  // A wait that runs out gives nullopt and leaves the child waitable, as the second wait_for
  // relies on.
  EXPECT_EQ(child->wait_for(10ms), std::nullopt);  // still running
  // A session leader's session id equals its own pid. This has to be asked before the kill, while
  // the pid still names the child.
  EXPECT_EQ(::getsid(child->pid()), child->pid());
  EXPECT_NE(::getsid(child->pid()), ::getsid(0));

  ASSERT_EQ(::kill(child->pid(), SIGKILL), 0);
  EXPECT_EQ(child->wait_for(60s), (ExitStatus{ExitStatus::Kind::signal, SIGKILL}));
  // Already reaped: no zombie is left for anyone to collect.
  int status = 0;
  // A zombie would make this return its pid.
  EXPECT_EQ(::waitpid(child->pid(), &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// The working folder is the child's, not the program's: a relative program
// path names a file from the launcher's own folder, as it did when it was found.
TEST(StartChild, ARelativeProgramPathIsTakenFromTheLaunchersFolder) {
  test::TempDir dir;
  test::write_text(dir / "runtime" / "bin" / "java", "#!/bin/sh\necho started from \"$PWD\"\n");
  ::chmod((dir / "runtime" / "bin" / "java").c_str(), 0755);
  std::filesystem::create_directories(dir / "play");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto child = start({"runtime/bin/java"}, {dir / "play"});
  // The current folder is shared by the whole process, so it is restored before an assertion can
  // leave the test.
  std::filesystem::current_path(before);
  ASSERT_TRUE(child.has_value()) << child.error().text();
  EXPECT_EQ(read_all(child->take_stdout()), "started from " + (dir / "play").string() + "\n");
  EXPECT_EQ(child->wait_for(60s), (ExitStatus{ExitStatus::Kind::code, 0}));
}

TEST(StartChild, FailsForAMissingWorkingFolderOrProgram) {
  test::TempDir dir;
  // /bin/sh exists, so ENOENT here stems from the folder; below, the folder exists and the program
  // is what is missing.
  auto no_folder = start({"/bin/sh", "-c", "true"}, {dir / "missing"});
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_EQ(no_folder.error().code.value(), ENOENT);

  auto no_program = start({"velmora-no-such-program"}, {dir.path()});
  ASSERT_FALSE(no_program.has_value());
  EXPECT_EQ(no_program.error().text(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace velmora::process
