/*
 * Checks that a folder lock lasts as long as its descriptor is open, shuts out a second taker even
 * within one process, and is closed on exec.
 */
#include "platform/fs/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <optional>

#include "support/temp_dir.h"

namespace velmora::fs {
namespace {

TEST(LockFolder, HeldUntilClosedAndNeverPassedToAChildProgram) {
  test::TempDir dir;
  std::optional<Fd> held;
  {
    auto first = lock_folder(dir.path(), LockWait::fail_if_held);
    ASSERT_TRUE(first) << first.error().message();
    // The lock must survive the move and the end of first.
    held.emplace(std::move(*first));
  }
  auto second = lock_folder(dir.path(), LockWait::fail_if_held);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), std::errc::operation_would_block);
  EXPECT_NE(::fcntl(held->get(), F_GETFD) & FD_CLOEXEC, 0);
  held.reset();
  // The temporary result releases the lock at the end of the statement, so the waiting call below
  // returns.
  EXPECT_TRUE(lock_folder(dir.path(), LockWait::fail_if_held));
  EXPECT_TRUE(lock_folder(dir.path(), LockWait::until_free));
  EXPECT_EQ(lock_folder(dir / "missing", LockWait::until_free).error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace velmora::fs
