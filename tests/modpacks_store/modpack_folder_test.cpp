// The folders the modpack writers reach: never through a link, never a
// deleted modpack's folder made again, and a new folder gone when its command
// fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "modpacks/store/folders.h"
#include "platform/fs/atomic_file.h"
#include "support/descriptor_limit.h"
#include "support/temp_dir.h"

namespace velmora::modpacks {
namespace {

namespace stdfs = std::filesystem;
using test::read_text;
using test::TempDir;
using test::write_text;

// Writes `text` at `path` the way the launcher's writers do.
bool write_through(const stdfs::path& path, const std::string& text) {
  // Each step runs only if the one before it succeeded, so true means the text was written and
  // committed.
  auto file = fs::AtomicFile::create(path);
  return file && file->write(text) && file->commit();
}

class ModpackFolders : public testing::Test {
 protected:
  // ModpackFolder::open makes no folder, so `pack_` has to exist before a test opens it.
  // `outside_` lies beside `data_`: a file found there has left the modpacks folder.
  ModpackFolders() {
    stdfs::create_directories(pack_);
    stdfs::create_directories(outside_);
  }

  // Must stay first: members are initialised in the order they are declared, and each path below
  // is built from one above it.
  TempDir dir_;
  const stdfs::path data_ = dir_ / "data";
  const stdfs::path pack_ = data_ / "modpacks" / "pack";
  const stdfs::path outside_ = dir_ / "outside";
};

TEST_F(ModpackFolders, FilesGoIntoTheirFoldersMadeBelowTheModpack) {
  auto folder = ModpackFolder::open(pack_, data_);
  ASSERT_TRUE(folder);
  // The third name is split at its backslash, which a POSIX system would take as part of the file
  // name, so it lands in config. The last one needs no folder made for it.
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
  // A plain file in a folder's place must give the same error as the link.
  write_text(pack_ / "config", "a file where a folder belongs");
  auto folder = ModpackFolder::open(pack_, data_);
  ASSERT_TRUE(folder);
  // The system says ENOTDIR for a link opened as a folder without following it.
  const std::errc not_a_folder = std::errc::not_a_directory;
  // For texts refused as names, whatever is on the disk: a step upwards, an absolute path, an
  // empty name.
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
    // place_file makes the folders on the way and existing_place does not, yet both must refuse
    // these names with the same error as file().
    for (const bool make : {true, false}) {
      auto place = make ? folder->place_file(c.relative) : folder->existing_place(c.relative);
      ASSERT_FALSE(place) << c.relative;
      EXPECT_TRUE(place.error() == c.error) << c.relative << ": " << place.error().message();
    }
  }
  EXPECT_FALSE(folder->folder("mods"));
  // Also covers mods/sub/a.jar: a sub folder made through the link would show here.
  EXPECT_TRUE(stdfs::is_empty(outside_));
}

// The writers that go one file at a time hold one folder open: 200 files in
// 200 folders under a limit of 64 open descriptors (a descriptor kept per
// folder ran out past about 1,000 folders under the usual limit).
TEST_F(ModpackFolders, FilesPlacedOneAtATimeHoldOneFolderOpen) {
  auto folder = ModpackFolder::open(pack_, data_);
  ASSERT_TRUE(folder);
  {
    const test::DescriptorLimit limit(64);
    // The path is used only while its `place` is alive, and each round drops the one before it, as
    // a writer working file by file does.
    for (int i = 0; i < 200; ++i) {
      const std::string relative = "config/mod" + std::to_string(i) + "/settings.toml";
      auto place = folder->place_file(relative);
      ASSERT_TRUE(place) << relative << ": " << place.error().message();
      ASSERT_TRUE(write_through(place->path, relative)) << relative;
    }
  }
  EXPECT_EQ(read_text(pack_ / "config" / "mod199" / "settings.toml"), "config/mod199/settings.toml");
  auto top = folder->place_file("top.txt");
  ASSERT_TRUE(top);
  ASSERT_TRUE(write_through(top->path, "top"));
  EXPECT_EQ(read_text(pack_ / "top.txt"), "top");
  // existing_place reports the missing folder instead of making it, as place_file would.
  EXPECT_EQ(folder->existing_place("missing/a.toml").error(), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(stdfs::exists(pack_ / "missing"));
}

TEST_F(ModpackFolders, AFolderSwappedForALinkAfterItWasOpenedIsNotFollowed) {
  auto folder = ModpackFolder::open(pack_, data_);
  ASSERT_TRUE(folder);
  // The path is tied to the folder opened here, not to its name. After the rename below, the write
  // follows that folder to moved-mods, though mods now leads to `outside_`.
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
  // `refused` tells a folder that is there but may not be opened from one that is simply gone. The
  // modpacks folder itself is refused too.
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
    // The file sits in a subfolder, so the removal at the end of the block has to take a whole
    // tree.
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

// A command that failed for want of descriptors, its new folder holding every
// one it could open, still leaves nothing behind.
TEST_F(ModpackFolders, ANewFolderGoesEvenWhenItsCommandRanOutOfDescriptors) {
  // Checked once descriptors are back: a failed expectation (and a sanitizer's
  // report) needs some of its own.
  std::error_code failure;
  {
    // Declared before `made`, so destroyed after it: the removal of the new folder runs while the
    // limit of 64 still holds.
    const test::DescriptorLimit limit(64);
    auto made = NewModpackFolder::make(data_, "failed");
    ASSERT_TRUE(made);
    // file() keeps the folders it opened, so 200 of them cannot fit under 64 descriptors; the loop
    // ends at the first failure.
    for (int i = 0; i < 200 && !failure; ++i) {
      auto path = made->folder().file("config/mod" + std::to_string(i) + "/a.toml");
      if (!path) failure = path.error();
    }
  }
  // Shows that descriptors really ran out; otherwise the check below would prove no more than an
  // ordinary removal.
  EXPECT_EQ(failure, std::errc::too_many_files_open);
  EXPECT_FALSE(stdfs::exists(data_ / "modpacks" / "failed"));
  EXPECT_TRUE(stdfs::is_directory(pack_));
}

}  // namespace
}  // namespace velmora::modpacks
