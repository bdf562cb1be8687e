// The folders the modpack writers reach: never through a link, never a
// deleted modpack's folder made again, and a new folder gone when its command
// fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "modpacks/store/folders.h"
#include "platform/fs/atomic_file.h"
#include "support/temp_dir.h"

namespace velmora::modpacks {
namespace {

namespace stdfs = std::filesystem;
using test::read_text;
using test::TempDir;
using test::write_text;

// Writes `text` at `path` the way the launcher's writers do.
bool write_through(const stdfs::path& path, const std::string& text) {
  auto file = fs::AtomicFile::create(path);
  return file && file->write(text) && file->commit();
}

class ModpackFolders : public testing::Test {
 protected:
  ModpackFolders() {
    stdfs::create_directories(pack_);
    stdfs::create_directories(outside_);
  }

  TempDir dir_;
  const stdfs::path data_ = dir_ / "data";
  const stdfs::path pack_ = data_ / "modpacks" / "pack";
  const stdfs::path outside_ = dir_ / "outside";
};

TEST_F(ModpackFolders, FilesGoIntoTheirFoldersMadeBelowTheModpack) {
  auto folder = ModpackFolder::open(pack_, data_);
  ASSERT_TRUE(folder);
  for (const std::string relative : {"mods/a.jar", "config/deep/b.toml", "config\\c.toml", "top.txt"}) {
    auto path = folder->file(relative);
    ASSERT_TRUE(path) << relative << ": " << path.error().message();
    ASSERT_TRUE(write_through(*path, relative)) << relative;
  }
  EXPECT_EQ(read_text(pack_ / "mods" / "a.jar"), "mods/a.jar");
  EXPECT_EQ(read_text(pack_ / "config" / "deep" / "b.toml"), "config/deep/b.toml");
  EXPECT_EQ(read_text(pack_ / "config" / "c.toml"), "config\\c.toml");
  EXPECT_EQ(read_text(pack_ / "top.txt"), "top.txt");
  EXPECT_TRUE(folder->folder("resourcepacks"));
  EXPECT_TRUE(stdfs::is_directory(pack_ / "resourcepacks"));
}

TEST_F(ModpackFolders, ALinkOnTheWayIsRefusedAndNothingIsWrittenThroughIt) {
  stdfs::create_directory_symlink(outside_, pack_ / "mods");
  write_text(pack_ / "config", "a file where a folder belongs");
  auto folder = ModpackFolder::open(pack_, data_);
  ASSERT_TRUE(folder);
  // The system says ENOTDIR for a link opened as a folder without following it.
  const std::errc not_a_folder = std::errc::not_a_directory;
  const std::errc unsafe = std::errc::invalid_argument;
  struct Case {
    std::string relative;
    std::errc error;
  };
  for (const Case& c : std::vector<Case>{{"mods/a.jar", not_a_folder},
                                         {"mods/sub/a.jar", not_a_folder},
                                         {"config/a.toml", not_a_folder},
                                         {"../a.jar", unsafe},
                                         {"/tmp/a.jar", unsafe},
                                         {"", unsafe}}) {
    auto path = folder->file(c.relative);
    ASSERT_FALSE(path) << c.relative;
    EXPECT_TRUE(path.error() == c.error) << c.relative << ": " << path.error().message();
  }
  EXPECT_FALSE(folder->folder("mods"));
  EXPECT_TRUE(stdfs::is_empty(outside_));
}

TEST_F(ModpackFolders, AFolderSwappedForALinkAfterItWasOpenedIsNotFollowed) {
  auto folder = ModpackFolder::open(pack_, data_);
  ASSERT_TRUE(folder);
  auto path = folder->file("mods/a.jar");
  ASSERT_TRUE(path);
  stdfs::rename(pack_ / "mods", dir_ / "moved-mods");
  stdfs::create_directory_symlink(outside_, pack_ / "mods");
  ASSERT_TRUE(write_through(*path, "bytes"));
  EXPECT_TRUE(stdfs::is_empty(outside_));
  EXPECT_EQ(read_text(dir_ / "moved-mods" / "a.jar"), "bytes");
}

TEST_F(ModpackFolders, OnlyAnExistingOwnFolderOpens) {
  stdfs::create_directory_symlink(outside_, data_ / "modpacks" / "linked");
  struct Case {
    stdfs::path mods_dir;
    bool refused;
  };
  for (const Case& c : std::vector<Case>{{data_ / "modpacks" / "gone", false},
                                         {data_ / "modpacks" / "linked", true},
                                         {outside_, true},
                                         {data_ / "modpacks", true}}) {
    auto folder = ModpackFolder::open(c.mods_dir, data_);
    ASSERT_FALSE(folder) << c.mods_dir;
    EXPECT_EQ(folder.error().refused, c.refused) << c.mods_dir;
  }
  EXPECT_FALSE(stdfs::exists(data_ / "modpacks" / "gone"));
  EXPECT_EQ(ModpackFolder::open(outside_, data_).error().detail(outside_, data_),
            "le dossier du modpack \"" + outside_.string() + "\" n'est pas dans le dossier des modpacks \"" +
                (data_ / "modpacks").string() + "\"");
}

TEST_F(ModpackFolders, ANewFolderGoesUnlessKept) {
  {
    auto made = NewModpackFolder::make(data_, "failed");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->mods_dir(), data_ / "modpacks" / "failed");
    ASSERT_TRUE(write_through(*made->folder().file("config/a.toml"), "a"));
  }
  EXPECT_FALSE(stdfs::exists(data_ / "modpacks" / "failed"));
  {
    auto made = NewModpackFolder::make(data_, "kept");
    ASSERT_TRUE(made);
    NewModpackFolder moved = std::move(*made);  // the moved-from value removes nothing
    moved.keep();
  }
  EXPECT_TRUE(stdfs::is_directory(data_ / "modpacks" / "kept"));
  EXPECT_FALSE(NewModpackFolder::make(data_, "../escape"));
  EXPECT_TRUE(stdfs::is_directory(pack_));
}

}  // namespace
}  // namespace velmora::modpacks
