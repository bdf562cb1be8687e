/*
 * Walks small trees and compares the result with exact lists of relative path and kind, so a
 * missing, extra or misplaced entry fails. A walk can start from a path or from an open folder,
 * takes a policy for folders it cannot read, and can be told to prune. The last test goes on to
 * the second step, opening a walked file by its relative path from the folder's descriptor, after
 * the tree has changed underneath.
 */
#include "platform/fs/walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace velmora::fs {
namespace {

namespace stdfs = std::filesystem;
using test::write_text;

// Keeps the order of the entries, so comparing with an expected list also checks that order. Size
// and time are left out and checked separately where they matter.
std::vector<std::pair<std::string, EntryKind>> kinds(const std::vector<WalkEntry>& entries) {
  std::vector<std::pair<std::string, EntryKind>> out;
  for (const WalkEntry& entry : entries) out.emplace_back(entry.relative.string(), entry.kind);
  return out;
}

TEST(Walk, TellsFilesFoldersAndLinksApartAndNeverFollowsALink) {
  test::TempDir dir;
  const stdfs::path root = dir / "root";
  write_text(dir / "outside" / "secret.txt", "outside the root");
  write_text(root / "b" / "inner.txt", "abc");
  write_text(root / "a.txt", "12345");
  stdfs::create_directories(root / "b" / "empty");
  stdfs::create_directory_symlink(dir / "outside", root / "b" / "to-outside");
  stdfs::create_symlink(root / "a.txt", root / "c-to-file");
  stdfs::create_symlink(dir / "nowhere", root / "d-dangling");
  // Nothing writes to this pipe, so a plain blocking open for reading would hang; the walk has to
  // report it from its status.
  ASSERT_EQ(::mkfifo((root / "e-pipe").c_str(), 0600), 0);

  auto walked = walk(root);
  ASSERT_TRUE(walked) << walked.error().message();
  const std::vector<std::pair<std::string, EntryKind>> expected{
      {"a.txt", EntryKind::file},       {"b", EntryKind::folder},          {"b/empty", EntryKind::folder},
      {"b/inner.txt", EntryKind::file}, {"b/to-outside", EntryKind::link}, {"c-to-file", EntryKind::link},
      {"d-dangling", EntryKind::link},  {"e-pipe", EntryKind::other},
  };
  EXPECT_EQ(kinds(*walked), expected);
  // Indexes follow the expected list above: 0 is a.txt with "12345", 3 is b/inner.txt with "abc".
  EXPECT_EQ((*walked)[0].size, 5u);
  EXPECT_EQ((*walked)[3].size, 3u);
  // A time set to the second, so the comparison does not hang on sub-second clocks.
  const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root / "b" / "inner.txt").c_str(), times, 0), 0);
  // A new walk is needed because the entries already returned keep the time read before the
  // change.
  auto again = walk(root);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)[3].modified, std::chrono::system_clock::from_time_t(1700000000));
}

TEST(Walk, ARootLinkIsWalkedButNothingBelowItIsFollowed) {
  test::TempDir dir;
  write_text(dir / "real" / "x.txt", "x");
  stdfs::create_directory_symlink(dir / "real", dir / "root-link");
  // The link points back at its own parent, so following it would lead to loop/loop/loop and on.
  // Reached through root-link, the entries are still named relative to the root.
  stdfs::create_directory_symlink(dir / "real", dir / "real" / "loop");
  auto walked = walk(dir / "root-link");
  ASSERT_TRUE(walked) << walked.error().message();
  const std::vector<std::pair<std::string, EntryKind>> expected{{"loop", EntryKind::link},
                                                                {"x.txt", EntryKind::file}};
  EXPECT_EQ(kinds(*walked), expected);
}

TEST(Walk, ARootThatIsNoFolderIsAnError) {
  test::TempDir dir;
  write_text(dir / "file", "f");
  const struct {
    stdfs::path root;
    int error;
  } cases[] = {{dir / "missing", ENOENT}, {dir / "file", ENOTDIR}};
  for (const auto& c : cases) {
    // OnError::skip does not excuse the root itself: with nothing to walk, both policies give the
    // same error instead of an empty list.
    for (OnError policy : {OnError::stop, OnError::skip}) {
      auto walked = walk(c.root, policy);
      ASSERT_FALSE(walked) << c.root;
      EXPECT_EQ(walked.error().value(), c.error) << c.root;
    }
  }
}

// Checked in a child process that, when the tests run as the superuser, gives
// up its rights first: permissions bind only an ordinary user.
TEST(Walk, AnUnreadableFolderStopsTheWalkOrIsSkipped) {
  test::TempDir dir;
  write_text(dir / "a" / "locked" / "hidden.txt", "h");
  write_text(dir / "a" / "z.txt", "z");
  // The child may run as a user who does not own the tree, so the folders on the way need read and
  // search rights for others. Otherwise the walk would fail before it reached "locked".
  stdfs::permissions(dir.path(), stdfs::perms(0755));
  stdfs::permissions(dir / "a", stdfs::perms(0755));
  stdfs::permissions(dir / "a" / "z.txt", stdfs::perms(0644));
  stdfs::permissions(dir / "a" / "locked", stdfs::perms::none);
  const stdfs::path root = dir.path();
  const auto check = [&root] {
    // The group goes first, since after setuid the process would no longer have the right to
    // change it. Each exit code tells which step failed.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(10);
    auto stopped = walk(root, OnError::stop);
    if (stopped || stopped.error().value() != EACCES) std::_Exit(11);
    auto skipped = walk(root, OnError::skip);
    const std::vector<std::pair<std::string, EntryKind>> expected{
        {"a", EntryKind::folder}, {"a/locked", EntryKind::folder}, {"a/z.txt", EntryKind::file}};
    // "a/locked" is still listed as a folder under skip; what is missing is its content.
    std::_Exit(skipped && kinds(*skipped) == expected ? 0 : 12);
  };
  // In this style the child starts the test program anew and runs this test up to EXPECT_EXIT, so
  // it builds a tree of its own. The parent keeps its rights.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(check(), testing::ExitedWithCode(0), "");
  // An ordinary user could not list or empty the folder without these rights, so they are given
  // back before the tree is cleared away.
  stdfs::permissions(dir / "a" / "locked", stdfs::perms::owner_all);
}

TEST(Walk, AWalkBelowADescriptorLeavesPrunedFoldersUnvisited) {
  test::TempDir dir;
  write_text(dir / "root" / "logs" / "latest.log", "l");
  write_text(dir / "root" / "config" / "logs" / "kept.txt", "k");
  auto root = ::open((dir / "root").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  const Fd folder(root);
  // The predicate sees the path relative to the root, so "logs" matches at the top and
  // "config/logs" does not. The pruned folder keeps its own entry, but latest.log below it is
  // absent.
  auto walked = walk(folder, OnError::stop, [](const WalkEntry& entry) { return entry.relative == "logs"; });
  ASSERT_TRUE(walked) << walked.error().message();
  const std::vector<std::pair<std::string, EntryKind>> expected{{"config", EntryKind::folder},
                                                                {"config/logs", EntryKind::folder},
                                                                {"config/logs/kept.txt", EntryKind::file},
                                                                {"logs", EntryKind::folder}};
  EXPECT_EQ(kinds(*walked), expected);
  // The caller's descriptor is still open and usable.
  EXPECT_TRUE(walk(folder));
}

// Reads in pieces of up to 64 bytes until read returns 0. A failed read ends the loop too and
// gives the text gathered so far, which the comparison with the expected content would show.
std::string read_all(const Fd& file) {
  std::string text;
  char buffer[64];
  ssize_t count = 0;
  while ((count = ::read(file.get(), buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(count));
  return text;
}

// What a walk found is read from the walked folder's descriptor: whatever is
// put in a file's place or on its way afterwards is refused, never read
// through a link, and a pipe does not hold the open.
TEST(Walk, AWalkedFileIsOpenedWithoutFollowingALink) {
  test::TempDir dir;
  const stdfs::path root = dir / "root";
  write_text(dir / "outside" / "secret.txt", "secret");
  write_text(root / "a" / "b" / "c.txt", "content");
  write_text(root / "top.txt", "top");
  auto opened = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(opened, 0);
  const Fd folder(opened);
  auto c = open_walked_file(folder, "a/b/c.txt");
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(read_all(*c), "content");
  auto top = open_walked_file(folder, "top.txt");
  ASSERT_TRUE(top) << top.error().message();
  EXPECT_EQ(read_all(*top), "top");

  // Swapped after the walk: the file for a link, a folder on the way for a
  // link, a file for a folder, a file for a pipe.
  stdfs::create_symlink(dir / "outside" / "secret.txt", root / "link.txt");
  write_text(root / "d" / "e.txt", "was here");
  stdfs::rename(root / "d", dir / "moved");
  // e.txt still exists behind this link, so an open that followed it would succeed; ENOTDIR shows
  // that the step "d" itself was refused.
  stdfs::create_directory_symlink(dir / "moved", root / "d");
  stdfs::create_directories(root / "folder.txt");
  ASSERT_EQ(::mkfifo((root / "pipe.txt").c_str(), 0600), 0);
  // A link as the last step gives ELOOP, one on the way gives ENOTDIR. "a/../top.txt" would lead
  // to a real file but is refused for its form, as is the absolute path, for which openat would
  // ignore the folder's descriptor.
  const struct {
    const char* relative;
    int error;
  } cases[] = {{"link.txt", ELOOP},      {"d/e.txt", ENOTDIR},     {"folder.txt", EISDIR},
               {"pipe.txt", EINVAL},     {"missing.txt", ENOENT},  {"top.txt/x", ENOTDIR},
               {"a/../top.txt", EINVAL}, {"/etc/hostname", EINVAL}};
  for (const auto& c : cases) {
    auto refused = open_walked_file(folder, c.relative);
    ASSERT_FALSE(refused) << c.relative;
    EXPECT_EQ(refused.error().value(), c.error) << c.relative << ": " << refused.error().message();
  }
}

}  // namespace
}  // namespace velmora::fs
