#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "support/bounded_child.h"
#include "support/fs_checks.h"

namespace velmora::test {
namespace {

constexpr const char* as_child = "VELMORA_TEMP_DIR_TEST_CHILD";

// Run in a test process of its own, with an empty temporary folder: a
// thread-safe death test runs the case again in a child that ends with _Exit
// while it holds a folder with a file; once the process has ended, nothing
// is left.
TEST(TempDir, AThreadSafeDeathTestsChildLeavesNothing) {
  if (std::getenv(as_child) != nullptr) {
    TempDir dir;
    write_text(dir / "kept" / "file.txt", "x");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(std::filesystem::exists(dir / "kept" / "file.txt") ? 0 : 1),
                testing::ExitedWithCode(0), "");
    return;
  }
  TempDir tmp;
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string filter = "--gtest_filter=TempDir.AThreadSafeDeathTestsChildLeavesNothing";
  const int code = run_bounded(
      [&] {
        ::setenv(as_child, "1", 1);
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
        ::unsetenv(test_folder_variable);
        ::execl(program.c_str(), program.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        return 127;
      },
      60);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(names_in(tmp.path()), std::set<std::string>{});
}

}  // namespace
}  // namespace velmora::test
