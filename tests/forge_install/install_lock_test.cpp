#include "forge_install/install_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "platform/process/capture.h"
#include "support/temp_dir.h"

namespace velmora::forge_install {
namespace {

// How another process fares when it asks for the folder without waiting:
// util-linux's flock(1) on the same lock file.
std::optional<process::ExitStatus> other_process_asks(const test::TempDir& dir) {
  auto ran = process::run_capture({"flock", "--nonblock", (dir / "install.lock").string(), "true"},
                                  std::chrono::minutes(1));
  if (!ran) return std::nullopt;
  return ran->status;
}

TEST(InstallLock, AnotherProcessFindsTheFolderTakenUntilTheInstallEnds) {
  test::TempDir dir;
  {
    auto held = InstallLock::acquire(dir.path());
    ASSERT_TRUE(held) << held.error().text();
    const auto refused = other_process_asks(dir);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, (process::ExitStatus{process::ExitStatus::Kind::code, 1}));
  }
  const auto granted = other_process_asks(dir);
  ASSERT_TRUE(granted);
  EXPECT_TRUE(granted->success());
}

}  // namespace
}  // namespace velmora::forge_install
