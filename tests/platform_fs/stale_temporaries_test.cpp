/*
 * Sweeps planted trees for leftovers of interrupted work: single temporary files known by their
 * name, and whole folders known by a mark file inside. The sweeps are handed the present time as
 * an argument, so a test sets the age of a file by planting it at a fixed time and choosing that
 * argument, without waiting. Counts returned by a sweep are checked against what is left on disk,
 * including things behind links that must survive.
 */
#include "platform/fs/stale_temporaries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs/files.h"
#include "support/temp_dir.h"

namespace velmora::fs {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// A whole second, so the round trip through time_t in plant loses nothing.
const Clock::time_point written_at = Clock::from_time_t(1700000000);

// A file last changed at `when`.
void plant(const stdfs::path& path, Clock::time_point when) {
  // The write comes first because it would set the modification time to the present again. A
  // failed assertion below leaves plant alone, not the test that called it.
  test::write_text(path, "partial");
  const timespec time{Clock::to_time_t(when), 0};
  const timespec times[2] = {time, time};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string temp_name_of(const std::string& target) { return temporary_sibling(target).filename().string(); }

TEST(TemporaryName, TellsTheWritersTemporariesFromOtherFiles) {
  // The name comes from the writer itself, so the accepted cases follow its real form. One target
  // holds ".tmp-1-2-deadbeef" in its own name, which must not be taken for the ending. The refused
  // names each break one part: 7 or 9 digits at the end, capitals, an empty first number, or text
  // after the digits.
  const std::string saved = temp_name_of("settings.json");
  const struct {
    std::string name;
    bool temporary;
  } cases[] = {
      {saved, true},
      {saved + ".Ab3xYz", true},  // libzip's work file beside the writer's temporary
      {temp_name_of("a.tmp-1-2-deadbeef.jar"), true},
      {temp_name_of(std::string(300, 'n')), true},
      {"settings.json", false},
      {saved.substr(1), false},                      // no leading dot
      {".settings.json.tmp-12-3-abcdef1", false},    // random part too short
      {".settings.json.tmp-12-3-abcdef123", false},  // too long
      {".settings.json.tmp-12-3-ABCDEF12", false},   // not the writer's digits
      {".settings.json.tmp--3-abcdef12", false},
      {".settings.json.tmp-12-3-abcdef12.txt", false},
      {".hidden-config", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_temporary_sibling_name(c.name), c.temporary) << c.name;
}

// Builds the same tree anew for each test, with near misses beside the real leftovers: an old file
// with an ordinary name, and a link and a folder with temporary names.
class StaleTemporaries : public testing::Test {
 protected:
  StaleTemporaries() {
    plant(root_ / temp_name_of("old.json"), written_at);
    plant(root_ / temp_name_of("recent.json"), written_at + 2h);
    plant(root_ / "old-but-ours.json", written_at);
    plant(root_ / "versions" / "1.20.1" / temp_name_of("1.20.1.jar"), written_at);
    plant(root_ / "versions" / "1.20.1" / (temp_name_of("1.20.1.jar") + ".Zq81pa"), written_at);
    plant(outside_, written_at);
    stdfs::create_directory_symlink(dir_ / "outside", root_ / "linked");
    // The link is new but its target is old, so judging it by the target's time would make it look
    // stale.
    stdfs::create_symlink(root_ / "old-but-ours.json", root_ / temp_name_of("link.json"));
    stdfs::create_directory(root_ / temp_name_of("folder"));
  }

  // The iterator does not enter linked folders by default, so "linked" is listed as one name and
  // outside_ never appears. Sorting is needed because the iteration order is unspecified.
  std::vector<std::string> left() const {
    std::vector<std::string> names;
    for (auto it = stdfs::recursive_directory_iterator(root_); it != stdfs::recursive_directory_iterator();
         ++it)
      names.push_back(stdfs::relative(it->path(), root_).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay first: members are initialised in the order declared, and the two paths below are
  // built from it.
  test::TempDir dir_;
  stdfs::path root_ = dir_ / "game";
  stdfs::path outside_ = dir_ / "outside" / temp_name_of("elsewhere.jar");
};

TEST_F(StaleTemporaries, OnlyOldTemporaryFilesGoAndLinksAreNeverFollowed) {
  const std::vector<std::string> before = left();
  // A day and an hour after the old files were written, an hour before the recent one turns a day old.
  EXPECT_EQ(remove_stale_temporaries(root_, Depth::whole_tree, {written_at + 25h}), 3u);
  std::vector<std::string> expected;
  // Three names drop out: the temporary of old.json, the one of 1.20.1.jar and that one's
  // ".Zq81pa" companion, which holds the same text. The size check below catches a filter that
  // matches more or fewer.
  for (const std::string& name : before)
    if (name.find("old.json.tmp-") == std::string::npos && name.find("1.20.1.jar.tmp-") == std::string::npos)
      expected.push_back(name);
  EXPECT_EQ(left(), expected);
  EXPECT_EQ(expected.size(), before.size() - 3);
  EXPECT_TRUE(stdfs::exists(outside_));  // behind a link: not followed
  EXPECT_TRUE(stdfs::exists(root_ / "old-but-ours.json"));
}

TEST_F(StaleTemporaries, TheTopLevelLeavesSubfoldersAndNothingIsYoungerThanTheAge) {
  // The old files are 23 hours old here, so nothing goes and the tree is whole for the next sweep.
  // That one finds the temporary of old.json at the top and leaves the two under versions.
  EXPECT_EQ(remove_stale_temporaries(root_, Depth::whole_tree, {written_at + 23h}), 0u);
  EXPECT_EQ(remove_stale_temporaries(root_, Depth::top_level, {written_at + 25h}), 1u);
  EXPECT_FALSE(stdfs::is_empty(root_ / "versions" / "1.20.1"));
  EXPECT_EQ(remove_stale_temporaries(dir_ / "missing", Depth::whole_tree, {written_at + 25h}), 0u);
}

TEST_F(StaleTemporaries, BelowNamedPartsOnlyTheirTreesAreCleaned) {
  // "linked" is a link to a folder holding an old temporary; ".." and "" are no part names.
  const std::string_view parts[] = {"versions", "linked", "missing", "..", "", "old-but-ours.json"};
  // Both removals are under "versions", and the emptied folder itself stays. Taking ".." as a part
  // would reach outside_, and taking "" would clean the top level.
  EXPECT_EQ(remove_stale_temporaries_below(root_, parts, {written_at + 25h}), 2u);
  EXPECT_TRUE(stdfs::is_empty(root_ / "versions" / "1.20.1"));
  const std::vector<std::string> names = left();
  EXPECT_TRUE(
      std::any_of(names.begin(), names.end(),  // the top level is no part
                  [](const std::string& name) { return name.find("old.json.tmp-") != std::string::npos; }));
  EXPECT_TRUE(stdfs::exists(outside_));
}

// Folders that work left half-made hold its mark: the old ones go whole, the
// finished ones lose the mark only, those the caller leaves keep all, and
// nothing unmarked or behind a link is touched, however old.
TEST(StaleMarkedFolders, OnlyOldMarkedFoldersGoAndKeptOnesLoseTheirMark) {
  test::TempDir dir;
  const stdfs::path root = dir / "modpacks";
  const std::string mark = ".work-unfinished";
  // Creating entries gives the folder itself a present time, so its own time cannot show that it
  // is old; the times planted inside can.
  plant(root / "old" / mark, written_at);
  plant(root / "old" / "mods" / "deep" / "a.jar", written_at);
  plant(root / "young" / mark, written_at + 2h);
  plant(root / "kept" / mark, written_at);
  plant(root / "kept" / "config.txt", written_at);
  plant(root / "not-ours" / mark, written_at);
  plant(root / "not-ours" / "world.dat", written_at);
  plant(root / "players-own" / "world.dat", written_at);
  stdfs::create_directories(root / "mark-is-a-folder" / mark);
  plant(dir / "target" / "real.txt", written_at);
  // Removing "old" whole has to delete this link and leave real.txt, checked after the sweep.
  stdfs::create_symlink(dir / "target" / "real.txt", root / "old" / "link-out");
  plant(dir / "elsewhere" / mark, written_at);
  plant(dir / "elsewhere" / "theirs.txt", written_at);
  stdfs::create_directory_symlink(dir / "elsewhere", root / "linked");
  plant(root / "mark-is-a-link" / "theirs.txt", written_at);
  stdfs::create_symlink(dir / "elsewhere" / mark, root / "mark-is-a-link" / mark);
  plant(root / mark, written_at);  // a lone file of that name is no folder

  std::vector<std::string> asked;
  // Records each name it is asked about. "young" is among them and gets the answer `removed`, yet
  // stays: the answer permits a removal, but the age still has to be reached.
  const auto kept = [&](std::string_view name) {
    asked.emplace_back(name);
    if (name == "not-ours") return MarkedFolder::left;
    return name == "kept" ? MarkedFolder::unmarked : MarkedFolder::removed;
  };
  const MarkedFolders swept = remove_stale_marked_folders(root, mark, kept, {written_at + 25h});
  EXPECT_EQ(swept.removed, 1u);
  // The folder answered with MarkedFolder::left is not counted here.
  EXPECT_EQ(swept.left, 0u);
  EXPECT_FALSE(stdfs::exists(root / "old"));
  EXPECT_TRUE(stdfs::exists(dir / "target" / "real.txt"));
  EXPECT_TRUE(stdfs::exists(root / "young" / mark));
  EXPECT_FALSE(stdfs::exists(root / "kept" / mark));
  EXPECT_TRUE(stdfs::exists(root / "kept" / "config.txt"));
  EXPECT_TRUE(stdfs::exists(root / "not-ours" / mark));
  EXPECT_TRUE(stdfs::exists(root / "not-ours" / "world.dat"));
  EXPECT_TRUE(stdfs::exists(root / "players-own" / "world.dat"));
  EXPECT_TRUE(stdfs::is_directory(root / "mark-is-a-folder" / mark));
  EXPECT_TRUE(stdfs::exists(dir / "elsewhere" / mark));
  EXPECT_TRUE(stdfs::exists(root / "mark-is-a-link" / "theirs.txt"));
  EXPECT_TRUE(stdfs::exists(root / mark));
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked,
            (std::vector<std::string>{"kept", "not-ours", "old", "young"}));  // only the marked folders

  // A day before that, the old folder would have stayed.
  plant(root / "again" / mark, written_at);
  // The callback answers `removed` for "again", so its age of 23 hours is what keeps it.
  EXPECT_EQ(remove_stale_marked_folders(root, mark, kept, {written_at + 23h}).removed, 0u);
  EXPECT_TRUE(stdfs::exists(root / "again" / mark));
  EXPECT_EQ(remove_stale_marked_folders(dir / "missing", mark, kept, {written_at + 25h}).removed, 0u);
}

}  // namespace
}  // namespace velmora::fs
