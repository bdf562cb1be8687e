/*
 * Checks how a portable root is found beside an executable, and how the config and data folders
 * follow from that root or from environment variables. Most tests pass the root, or none, to
 * locate_folders along with a map standing in for the environment, so the test itself picks the
 * variables that decide. The ProcessFolders tests call config_dir and data_dir, which read the
 * real environment, so they change the variables of a process.
 */
#include "paths/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "support/temp_dir.h"

namespace velmora::paths {
namespace {

using velmora::test::TempDir;

// The map moves into the closure, so the reader needs nothing from its caller afterwards. A
// missing name gives nullopt and a name set to "" gives an empty string, which lets the cases tell
// unset from empty.
EnvReader fake_env(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(PortableRoot, MarkerAsFileOrFolderMakesTheExecutableFolderTheRoot) {
  for (bool as_folder : {false, true}) {
    TempDir dir;
    if (as_folder) {
      std::filesystem::create_directory(dir / ".portable");
    } else {
      test::write_text(dir / ".portable", "");
    }
    // No file is made at this path: the lookup goes by the folder in it, not by the executable
    // being there.
    auto root = find_portable_root(dir / "velmora-launcher");
    ASSERT_TRUE(root) << "as folder: " << as_folder;
    EXPECT_EQ(*root, dir.path());

    // HOME is set so that the per-user folders are possible too; the root has to win over them.
    auto folders = locate_folders(root, fake_env({{"HOME", "/home/someone"}}));
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->config, dir / "config");
    EXPECT_EQ(folders->data, dir / "data");
    // Deciding the folders creates nothing.
    EXPECT_FALSE(std::filesystem::exists(dir / "config"));
    EXPECT_FALSE(std::filesystem::exists(dir / "data"));
  }
}

TEST(PortableRoot, NoMarkerOrNoExecutableMeansNotPortable) {
  TempDir dir;
  test::write_text(dir / "portable", "");  // near miss: no leading dot
  EXPECT_FALSE(find_portable_root(dir / "velmora-launcher"));
  EXPECT_FALSE(find_portable_root(std::nullopt));
  // A bare file name has an empty parent path, so it names no folder in which to look for a
  // marker.
  EXPECT_FALSE(find_portable_root(std::filesystem::path("velmora-launcher")));
}

TEST(PortableRoot, MarkerBesideTheFolderOfTheExecutableIsNotEnough) {
  TempDir dir;
  test::write_text(dir / ".portable", "");
  std::filesystem::create_directory(dir / "bin");
  EXPECT_FALSE(find_portable_root(dir / "bin" / "velmora-launcher"));
}

TEST(UserFolders, FollowTheXdgVariablesOrTheirDefaults) {
  struct Case {
    std::map<std::string, std::string> env;
    Folders expected;
  };
  const Case cases[] = {
      {{{"HOME", "/home/ana"}},
       {"/home/ana/.config/velmora-launcher", "/home/ana/.local/share/velmora-launcher"}},
      {{{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "/x/conf"}, {"XDG_DATA_HOME", "/x/data"}},
       {"/x/conf/velmora-launcher", "/x/data/velmora-launcher"}},
      // Empty or relative values are not base folders.
      {{{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", "relative/data"}},
       {"/home/ana/.config/velmora-launcher", "/home/ana/.local/share/velmora-launcher"}},
  };
  for (const Case& c : cases) {
    auto folders = locate_folders(std::nullopt, fake_env(c.env));
    ASSERT_TRUE(folders);
    EXPECT_EQ(*folders, c.expected);
  }
}

TEST(UserFolders, NoHomeAndNoMarkerCannotBeDetermined) {
  // The last environment sets both XDG folders and still fails: HOME is required even when neither
  // folder would be built from it.
  for (auto env : {fake_env({}), fake_env({{"HOME", ""}}),
                   fake_env({{"XDG_CONFIG_HOME", "/x"}, {"XDG_DATA_HOME", "/y"}})}) {
    auto folders = locate_folders(std::nullopt, env);
    ASSERT_FALSE(folders);
    EXPECT_EQ(folders.error().text(), "impossible de déterminer le dossier de config/données");
  }
  // A marker needs no home.
  EXPECT_TRUE(locate_folders(std::filesystem::path("/opt/velmora"), fake_env({})));
}

TEST(ProcessFolders, FollowTheEnvironmentAtEachCall) {
  // The test binary has no marker beside it, so the per-user folders apply.
  TempDir dir;
  ::setenv("XDG_CONFIG_HOME", (dir / "a").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir / "b").c_str(), 1);
  EXPECT_EQ(config_dir(), dir / "a" / "velmora-launcher");
  EXPECT_EQ(data_dir(), dir / "b" / "velmora-launcher");
  ::setenv("XDG_CONFIG_HOME", (dir / "c").c_str(), 1);
  // Only XDG_CONFIG_HOME changed since the first call, so a remembered path would still end in
  // a/velmora-launcher.
  EXPECT_EQ(config_dir(), dir / "c" / "velmora-launcher");
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));
  EXPECT_FALSE(std::filesystem::exists(dir / "c"));
}

TEST(ProcessFoldersDeathTest, WithoutHomeTheProcessStopsWithTheFrenchText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, so HOME stays set for the other tests.
  EXPECT_EXIT(
      {
        ::unsetenv("HOME");
        (void)config_dir();
      },
      testing::ExitedWithCode(1), "impossible de déterminer le dossier de config/données");
}

}  // namespace
}  // namespace velmora::paths
