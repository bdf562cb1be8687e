/*
 * Checks the whole-file helpers: atomic replacement of a file's content, names for temporaries,
 * and two ways to keep a file that could not be used, by copying it or by moving it aside. The
 * failure tests share one pattern: make the operation fail at a chosen step, then check that the
 * old entry is whole and that the folder lists nothing extra. Limits and masks changed here belong
 * to the whole process, so they have to be put back before other tests run.
 */
#include "platform/fs/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/fs_checks.h"
#include "support/temp_dir.h"

namespace velmora::fs {
namespace {

using test::mode_of;
using test::names_in;
using test::read_text;
using test::TempDir;
using test::Umask;
using test::write_text;

TEST(DiskErrorText, SystemMessageAndNumber) {
  EXPECT_EQ(disk_error_text({ENOENT, std::system_category()}), "No such file or directory (os error 2)");
  EXPECT_EQ(disk_error_text({EACCES, std::system_category()}), "Permission denied (os error 13)");
}

TEST(WriteFileAtomic, CreatesAndReplacesLeavingNoTemporaryFile) {
  TempDir dir;
  ASSERT_TRUE(write_file_atomic(dir / "store.json", "first"));
  EXPECT_EQ(read_text(dir / "store.json"), "first");
  ASSERT_TRUE(write_file_atomic(dir / "store.json", "second, longer"));
  EXPECT_EQ(read_text(dir / "store.json"), "second, longer");
  // Empty content is a valid write: the target becomes an empty file and is not removed or left as
  // it was.
  ASSERT_TRUE(write_file_atomic(dir / "store.json", ""));
  EXPECT_EQ(read_text(dir / "store.json"), "");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"store.json"});
}

TEST(WriteFileAtomic, OwnerOnlyIsPrivateWhateverTheUmaskAndTheOldFile) {
  TempDir dir;
  // With a umask of 0 nothing is masked, so the modes seen are the ones asked for: 0666 by default
  // and 0600 for owner_only.
  Umask open_umask(0);
  ASSERT_TRUE(write_file_atomic(dir / "plain", "x"));
  EXPECT_EQ(mode_of(dir / "plain"), 0666u);
  write_text(dir / "settings.json", "old");
  ::chmod((dir / "settings.json").c_str(), 0644);
  // The old file is 0644. Its mode must not carry over to the replacement, or private content
  // would stay readable to others.
  ASSERT_TRUE(write_file_atomic(dir / "settings.json", "new", Access::owner_only));
  EXPECT_EQ(mode_of(dir / "settings.json"), 0600u);
  ASSERT_TRUE(write_file_atomic(dir / "fresh.json", "new", Access::owner_only));
  EXPECT_EQ(mode_of(dir / "fresh.json"), 0600u);
}

TEST(WriteFileAtomic, MissingFolderIsAnError) {
  TempDir dir;
  auto result = write_file_atomic(dir / "no" / "f", "x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().value(), ENOENT);
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(WriteFileAtomic, FailedRenameKeepsTheOldEntryAndRemovesTheTemporary) {
  TempDir dir;
  write_text(dir / "target" / "inside", "kept");
  // The target is a folder with content, so the temporary can be written but not renamed over it.
  auto result = write_file_atomic(dir / "target", "x");
  ASSERT_FALSE(result);
  EXPECT_EQ(read_text(dir / "target" / "inside"), "kept");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"target"});
}

// A file size limit makes the write itself fail half way.
TEST(WriteFileAtomic, FailedWriteKeepsTheOldFileAndRemovesTheTemporary) {
  TempDir dir;
  write_text(dir / "store.json", "old content");
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored, write fails with EFBIG instead.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered, so it can be raised again afterwards. Of the 4096 bytes at
  // most 16 fit, and the write breaks off with the temporary partly filled.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto result = write_file_atomic(dir / "store.json", std::string(4096, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  // The limit and the handler are restored before the first ASSERT on the result, since a failing
  // ASSERT returns at once and would leave them in force for later tests.
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().value(), EFBIG);
  EXPECT_EQ(read_text(dir / "store.json"), "old content");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"store.json"});
}

TEST(WriteFileAtomic, ConcurrentWritersLeaveOneWholeContent) {
  TempDir dir;
  std::vector<std::string> contents;
  // Each writer has its own letter, so a mix of two writers' bytes would match none of the eight
  // contents.
  for (char c = 'a'; c < 'a' + 8; ++c) contents.push_back(std::string(100000, c));
  std::vector<std::thread> writers;
  for (const auto& content : contents)
    writers.emplace_back([&dir, &content] {
      for (int i = 0; i < 5; ++i) EXPECT_TRUE(write_file_atomic(dir / "shared", content));
    });
  for (auto& writer : writers) writer.join();
  const std::string final_content = read_text(dir / "shared");
  EXPECT_NE(std::find(contents.begin(), contents.end(), final_content), contents.end());
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"shared"});
}

TEST(TemporarySibling, SameFolderHiddenAndNeverRepeated) {
  std::set<std::filesystem::path> seen;
  for (int i = 0; i < 100; ++i) {
    const auto temp = temporary_sibling("/x/y/profiles.json");
    EXPECT_EQ(temp.parent_path(), "/x/y");
    // rfind with position 0 can match only at the start, so this tests for the prefix: a dot, the
    // original name and another dot.
    EXPECT_EQ(temp.filename().string().rfind(".profiles.json.", 0), 0u) << temp;
    EXPECT_TRUE(seen.insert(temp).second) << temp;
  }
  // A name of 255 bytes is already at the usual limit, so the leading dot and the suffix fit only
  // if the original name is shortened.
  const auto long_name = temporary_sibling(std::filesystem::path("/x") / std::string(255, 'n'));
  EXPECT_LE(long_name.filename().string().size(), 255u);
}

TEST(KeepInvalidCopy, KeepsTheBytesAndPermissionsBesideTheOriginal) {
  TempDir dir;
  const std::string bad = "{\"profiles\": [ broken";
  write_text(dir / "profiles.json", bad);
  ::chmod((dir / "profiles.json").c_str(), 0640);
  ASSERT_TRUE(keep_invalid_copy(dir / "profiles.json"));
  // The second copy may fall in the same second as the first and must then take another name; the
  // optional number at the end of the pattern allows for that. The original and two copies make
  // three names.
  ASSERT_TRUE(keep_invalid_copy(dir / "profiles.json"));
  const auto names = names_in(dir.path());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(read_text(dir / "profiles.json"), bad);
  const std::regex copy_name(R"(profiles\.json\.invalid-\d{8}T\d{6}Z(-\d+)?)");
  for (const auto& name : names) {
    if (name == "profiles.json") continue;
    EXPECT_TRUE(std::regex_match(name, copy_name)) << name;
    EXPECT_EQ(read_text(dir / name), bad);
    EXPECT_EQ(mode_of(dir / name), 0640u);
  }
}

TEST(KeepInvalidCopy, NothingToKeep) {
  TempDir dir;
  EXPECT_EQ(keep_invalid_copy(dir / "modpacks.json").error(), std::errc::no_such_file_or_directory);
  std::filesystem::create_directory(dir / "folder.json");
  // A folder is refused, and the list of names below shows that no partial copy is left.
  EXPECT_EQ(keep_invalid_copy(dir / "folder.json").error(), std::errc::is_a_directory);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"folder.json"});
}

TEST(SetAsideInvalid, MovesAnyEntryAsideNeverOverAnother) {
  TempDir dir;
  const auto key = dir / "seal.key";
  const std::regex aside_name(R"(seal\.key\.invalid-\d{8}T\d{6}Z(-\d+)?)");
  // A file, a folder, a link, one after the other in the same second or not.
  write_text(key, "short");
  ASSERT_TRUE(set_aside_invalid(key));
  // Works only because the previous call moved the file away: the same name now becomes a folder,
  // and after that a link.
  write_text(key / "inside", "x");
  ASSERT_TRUE(set_aside_invalid(key));
  // The link leads nowhere, so the move must act on the link itself and not look for its target.
  std::filesystem::create_symlink(dir / "nowhere", key);
  ASSERT_TRUE(set_aside_invalid(key));
  EXPECT_EQ(set_aside_invalid(key).error(), std::errc::no_such_file_or_directory);  // nothing there any more
  const auto names = names_in(dir.path());
  ASSERT_EQ(names.size(), 3u);
  int files = 0, folders = 0, links = 0;
  for (const auto& name : names) {
    EXPECT_TRUE(std::regex_match(name, aside_name)) << name;
    // symlink_status does not follow links, so the dangling link is counted as a link and not as
    // missing.
    const auto status = std::filesystem::symlink_status(dir / name);
    files += std::filesystem::is_regular_file(status) && read_text(dir / name) == "short";
    folders += std::filesystem::is_directory(status) && read_text(dir / name / "inside") == "x";
    links += std::filesystem::is_symlink(status);
  }
  EXPECT_EQ(files + folders + links, 3);
  // A sum of 3 alone would also fit 2, 1 and 0; the product is 1 only when each kind was found
  // once.
  EXPECT_EQ(files * folders * links, 1);
}

}  // namespace
}  // namespace velmora::fs
