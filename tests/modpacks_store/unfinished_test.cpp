// New modpacks' folders carry the unfinished mark from their making until
// their record is stored; the start and the end of a run remove the ones no
// record names, and nothing else.
#include "modpacks/store/unfinished.h"

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "modpacks/store/folders.h"
#include "modpacks/store/store.h"
#include "support/temp_dir.h"

namespace velmora::modpacks {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

InstalledModpack record_of(const stdfs::path& folder) {
  InstalledModpack record;
  record.id = folder.filename().string();
  record.title = "Pack";
  record.mods_dir = folder.string();
  return record;
}

class UnfinishedFolders : public testing::Test {
 protected:
  // A new modpack's folder, made as this run's installs make it and kept, as
  // an install that got as far as its record does.
  stdfs::path made(const std::string& id) { return kept(unfinished_.make_folder(id)); }
  // The same made by another run (one killed before its record was stored).
  stdfs::path made_by_another_run(const std::string& id) { return kept(NewModpackFolder::make(data_, id)); }
  bool marked(const stdfs::path& folder) const { return stdfs::is_regular_file(folder / unfinished_mark); }

  test::TempDir dir_;
  const stdfs::path data_ = dir_ / "data";
  ModpackStore store_{PersistedModpacks{{}, (dir_ / "modpacks.json").string()}};
  UnfinishedModpacks unfinished_{data_};

  static stdfs::path kept(std::expected<NewModpackFolder, std::error_code> folder) {
    EXPECT_TRUE(folder);
    if (!folder) return {};
    folder->keep();
    return folder->mods_dir();
  }
};

TEST_F(UnfinishedFolders, ANewFolderIsMarkedUntilItsRecordIsStored) {
  const stdfs::path folder = made("pack");
  EXPECT_TRUE(marked(folder));
  ASSERT_TRUE(unfinished_.store(store_, record_of(folder)));
  EXPECT_FALSE(marked(folder));
  EXPECT_TRUE(store_.find("pack"));
}

// A run that stopped between the save and the mark's removal leaves a marked
// folder with its record: the start keeps it and only drops the mark. One
// with no record goes once its mark is a day old; the player's own folders
// stay whatever their age.
TEST_F(UnfinishedFolders, AStartRemovesOnlyOldMarkedFoldersThatNoRecordNames) {
  const stdfs::path saved = made("saved");
  const stdfs::path cut_short = made("cut-short");
  const stdfs::path grouped = made("group");
  stdfs::create_directories(grouped / "inner");
  test::write_text(data_ / "modpacks" / "mine" / "world.dat", "the player's own");
  const std::vector<InstalledModpack> records{record_of(saved), record_of(grouped / "inner")};

  EXPECT_EQ(remove_unfinished_modpack_folders(data_, records, {Clock::now() + 23h}), 0u);
  EXPECT_TRUE(marked(cut_short));
  EXPECT_FALSE(marked(saved));
  EXPECT_EQ(remove_unfinished_modpack_folders(data_, records, {Clock::now() + 25h}), 1u);
  EXPECT_FALSE(stdfs::exists(cut_short));
  EXPECT_TRUE(stdfs::is_directory(saved));
  EXPECT_TRUE(stdfs::is_directory(grouped / "inner"));  // holds a record's folder
  EXPECT_EQ(test::read_text(data_ / "modpacks" / "mine" / "world.dat"), "the player's own");
}

// The kept copies of a damaged store are read only when a marked folder
// must be judged, once for all of them: a start with none reads no copy.
// What they name stays, mark and all; a copy that cannot be read keeps
// every folder as it is.
TEST_F(UnfinishedFolders, KeptCopiesAreReadOnceAndOnlyForMarkedFolders) {
  const stdfs::path copied = made_by_another_run("copied");
  const stdfs::path saved = made_by_another_run("saved");
  int reads = 0;
  const auto copies = [&](bool unreadable) {
    return [&reads, unreadable, copied] {
      ++reads;
      return KeptCopies{unreadable, {copied.string()}};
    };
  };
  const std::vector<InstalledModpack> records{record_of(saved)};

  EXPECT_EQ(remove_unfinished_modpack_folders(data_, records, {Clock::now() + 25h}, copies(true)), 0u);
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(marked(copied));
  EXPECT_TRUE(marked(saved));

  const stdfs::path cut_short = made_by_another_run("cut-short");
  EXPECT_EQ(remove_unfinished_modpack_folders(data_, records, {Clock::now() + 25h}, copies(false)), 1u);
  EXPECT_EQ(reads, 2);
  EXPECT_FALSE(stdfs::exists(cut_short));
  EXPECT_TRUE(marked(copied));
  EXPECT_FALSE(marked(saved));

  stdfs::remove(copied / unfinished_mark);
  EXPECT_EQ(remove_unfinished_modpack_folders(data_, records, {Clock::now() + 25h}, copies(true)), 0u);
  EXPECT_EQ(reads, 2);  // no marked folder left
}

// The end of the run removes every unsaved folder at once, whatever its
// age, and refuses to store a record after it (its folder goes meanwhile).
TEST_F(UnfinishedFolders, TheEndOfTheRunRemovesUnsavedFoldersAndStoresNoRecordAfter) {
  const stdfs::path saved = made("saved");
  ASSERT_TRUE(unfinished_.store(store_, record_of(saved)));
  const stdfs::path running = made("running");
  test::write_text(running / "mods" / "a.jar", "a");
  const stdfs::path late = made("late");
  test::write_text(data_ / "modpacks" / "mine" / "world.dat", "the player's own");

  unfinished_.end(store_, 2s);
  EXPECT_FALSE(stdfs::exists(running));
  EXPECT_FALSE(stdfs::exists(late));
  EXPECT_TRUE(stdfs::is_directory(saved));
  EXPECT_TRUE(stdfs::exists(data_ / "modpacks" / "mine" / "world.dat"));

  const stdfs::path after = made("after");
  auto refused = unfinished_.store(store_, record_of(after));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "le lanceur se ferme: le modpack n'a pas été enregistré");
  EXPECT_FALSE(store_.find("after"));
  EXPECT_EQ(store_.list().size(), 1u);
}

// What another run left marked (a launcher killed during an install, or a
// folder of the player's that came to hold the mark) is not this run's to
// judge: it stays, mark and all, for a start to weigh against the records.
TEST_F(UnfinishedFolders, TheEndOfTheRunRemovesOnlyTheFoldersOfItsOwnInstalls) {
  const stdfs::path running = made("running");
  const stdfs::path killed = made_by_another_run("killed");
  test::write_text(data_ / "modpacks" / "mine" / "saves" / "world" / "level.dat", "the player's own");
  test::write_text(data_ / "modpacks" / "mine" / unfinished_mark, "from a release");

  unfinished_.end(store_, 2s);
  EXPECT_FALSE(stdfs::exists(running));
  EXPECT_TRUE(marked(killed));
  EXPECT_EQ(test::read_text(data_ / "modpacks" / "mine" / "saves" / "world" / "level.dat"),
            "the player's own");
  EXPECT_TRUE(marked(data_ / "modpacks" / "mine"));
}

// While the store file could not be read, no record is known: the end of the
// run removes nothing, not even its own unsaved folders (a start removes them
// once the file reads again). A save replaces the file, and the end then
// removes them again.
TEST_F(UnfinishedFolders, NothingGoesAtTheEndWhileTheStoreFileCouldNotBeRead) {
  const PersistedModpacks unreadable{{}, (dir_ / "modpacks.json").string(), true};
  ModpackStore unread(unreadable);
  const stdfs::path running = made("running");
  unfinished_.end(unread, 2s);
  EXPECT_TRUE(marked(running));

  ModpackStore saved(unreadable);
  ASSERT_TRUE(saved.unreadable_file());
  UnfinishedModpacks next_run(data_);
  const stdfs::path other = kept(next_run.make_folder("other"));
  ASSERT_TRUE(saved.add(record_of(made_by_another_run("custom"))));
  EXPECT_FALSE(saved.unreadable_file());
  next_run.end(saved, 2s);
  EXPECT_FALSE(stdfs::exists(other));
  EXPECT_TRUE(stdfs::is_directory(data_ / "modpacks" / "custom"));
}

}  // namespace
}  // namespace velmora::modpacks
