/*
 * Exercises the write-then-commit life of AtomicFile on real folders. Content goes to a temporary
 * that the target's readers do not see, commit() puts it in the target's place, commit_new() does
 * so only where nothing stands, and dropping the value uncommitted discards it. The parameterised
 * tests reach the file through create(), which takes either a full path or an open folder
 * descriptor, so both ways in must behave alike. Most checks compare the folder's complete list of
 * names, which also catches a leftover temporary. The plain tests at the end cover refused names
 * and folders.
 */
#include "platform/fs/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>

#include "platform/fs/beneath.h"
#include "support/fs_checks.h"
#include "support/temp_dir.h"

namespace velmora::fs {
namespace {

using test::names_in;
using test::read_text;
using test::TempDir;
using test::write_text;

enum class Form { path, folder_descriptor };

// `name` in `folder` through the form under test; the folder descriptor is
// closed before the file is used, which the file must not need.
std::expected<AtomicFile, std::error_code> create(Form form, const std::filesystem::path& folder,
                                                  const std::string& name, AtomicFileOptions options = {}) {
  if (form == Form::path) return AtomicFile::create(folder / name, options);
  auto opened = open_folder(folder);
  // A folder that cannot be opened is reported as the error of create itself, so the tests handle
  // one result type for both forms.
  if (!opened) return std::unexpected(opened.error());
  return AtomicFile::create_in(*opened, name, options);
}

class AtomicFileForms : public testing::TestWithParam<Form> {};

// Each TEST_P below runs once per Form and gets the value from GetParam(); a new Form needs its
// own branch in create() as well as an entry here.
INSTANTIATE_TEST_SUITE_P(BothForms, AtomicFileForms, testing::Values(Form::path, Form::folder_descriptor));

TEST_P(AtomicFileForms, CommittedContentAppearsWholeWithTheModeAsked) {
  struct Case {
    AtomicFileOptions options;
    mode_t expected;
  };
  // Default options give 0600. Other modes pass through the umask set below: 0666 less 022 is
  // 0644, while 0644 and 0600 have no bits that 022 would clear.
  const Case cases[] = {
      {{}, 0600},
      {{0644, Sync::none}, 0644},
      {{0666, Sync::durable}, 0644},  // the umask still applies
      {{0600, Sync::durable}, 0600},
  };
  test::Umask umask(022);
  for (const Case& c : cases) {
    TempDir dir;
    write_text(dir / "data.json", "old content");
    auto file = create(GetParam(), dir.path(), "data.json", c.options);
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_TRUE(file->write("new "));
    // A second, large write must append to the first, so the committed text is "new " followed by
    // 300000 x's.
    ASSERT_TRUE(file->write(std::string(300000, 'x')));
    // Until the commit a reader of the target still gets the old content, however much has been
    // written.
    EXPECT_EQ(read_text(dir / "data.json"), "old content");
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(read_text(dir / "data.json"), "new " + std::string(300000, 'x'));
    EXPECT_EQ(test::mode_of(dir / "data.json"), c.expected);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"data.json"});
    // A commit also gives up the descriptor, so fd() reads -1 although the value is still in
    // scope.
    EXPECT_EQ(file->fd(), -1);
  }
}

TEST_P(AtomicFileForms, DroppedUncommittedLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  write_text(dir / "kept.txt", "old");
  {
    auto file = create(GetParam(), dir.path(), "kept.txt");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("half of it"));
    // The second name is the temporary, which stands in the target's own folder while the file is
    // open. Leaving the block destroys the value, and that must remove it.
    EXPECT_EQ(names_in(dir.path()).size(), 2u);
  }
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"kept.txt"});
  EXPECT_EQ(read_text(dir / "kept.txt"), "old");
  {
    // Here there was no earlier target and nothing is written; dropping the file must not leave an
    // empty fresh.txt behind.
    auto fresh = create(GetParam(), dir.path(), "fresh.txt");
    ASSERT_TRUE(fresh);
  }
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"kept.txt"});
}

TEST_P(AtomicFileForms, LinkAtTheTargetIsReplacedNotFollowed) {
  TempDir dir;
  write_text(dir / "outside" / "victim.txt", "victim");
  std::filesystem::create_directories(dir / "folder");
  std::filesystem::create_symlink(dir / "outside" / "victim.txt", dir / "folder" / "target.txt");
  // The link is the last step of the name. The commit replaces the link's own entry, so the file
  // it pointed to keeps its content and the target becomes a regular file.
  auto file = create(GetParam(), dir / "folder", "target.txt");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write("mine"));
  ASSERT_TRUE(file->commit());
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "folder" / "target.txt"));
  EXPECT_EQ(read_text(dir / "folder" / "target.txt"), "mine");
  EXPECT_EQ(read_text(dir / "outside" / "victim.txt"), "victim");
}

TEST_P(AtomicFileForms, FailedWriteLeavesTheOldFile) {
  TempDir dir;
  write_text(dir / "kept.txt", "old");
  {
    auto file = create(GetParam(), dir.path(), "kept.txt");
    ASSERT_TRUE(file);
    // The temporary's descriptor now refuses writes, as a full disk would.
    const int read_only = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // dup2 keeps the descriptor's number but puts the read-only /dev/null behind it. The
    // AtomicFile still owns that number and closes it as usual, while its next write fails with
    // EBADF.
    ASSERT_GE(::dup2(read_only, file->fd()), 0);
    ::close(read_only);
    auto written = file->write("new");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), std::errc::bad_file_descriptor);
  }
  EXPECT_EQ(read_text(dir / "kept.txt"), "old");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"kept.txt"});
}

TEST_P(AtomicFileForms, FailedRenameKeepsTheTargetAndRemovesTheTemporary) {
  TempDir dir;
  write_text(dir / "busy" / "inside.txt", "inside");
  // The target name belongs to a folder with something in it, which a file cannot be renamed over.
  // Creating and writing still succeed, so the failure shows up only at the commit.
  auto file = create(GetParam(), dir.path(), "busy");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write("new"));
  EXPECT_FALSE(file->commit());
  EXPECT_EQ(read_text(dir / "busy" / "inside.txt"), "inside");
  // The value is still alive here, so it is the failed commit that removed the temporary, not the
  // destructor.
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"busy"});
  // A failed commit spends the value: there is no temporary left to retry with, and a second call
  // answers invalid_argument.
  auto again = file->commit();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), std::errc::invalid_argument);
}

// commit_new() puts the file in place only where nothing stands: a file, a
// link (never followed) or a folder there is EEXIST, left as it was, and the
// temporary is gone; two writers of one name, the first commit wins.
TEST_P(AtomicFileForms, ANewFileNeverReplacesWhatIsThere) {
  TempDir dir;
  write_text(dir / "outside" / "victim.txt", "victim");
  std::filesystem::create_directories(dir / "folder" / "taken");
  write_text(dir / "folder" / "file.txt", "first");
  std::filesystem::create_symlink(dir / "outside" / "victim.txt", dir / "folder" / "link.txt");
  std::filesystem::create_symlink(dir / "outside" / "absent.txt", dir / "folder" / "dangling.txt");
  for (const char* name : {"file.txt", "link.txt", "dangling.txt", "taken"}) {
    auto file = create(GetParam(), dir / "folder", name, {0600, Sync::durable});
    ASSERT_TRUE(file) << name;
    ASSERT_TRUE(file->write("mine"));
    auto committed = file->commit_new();
    ASSERT_FALSE(committed) << name;
    EXPECT_EQ(committed.error(), std::errc::file_exists) << name;
  }
  EXPECT_EQ(read_text(dir / "folder" / "file.txt"), "first");
  EXPECT_EQ(read_text(dir / "outside" / "victim.txt"), "victim");
  // Following the dangling link would have created the file it names, so its absence shows that
  // the link was not followed.
  EXPECT_FALSE(std::filesystem::exists(dir / "outside" / "absent.txt"));
  EXPECT_EQ(names_in(dir / "folder"),
            (std::set<std::string>{"file.txt", "link.txt", "dangling.txt", "taken"}));

  // Two open files for one target must have separate temporaries, or the writes of one would spoil
  // the other. The order of commits decides, not the order of creation: second commits first, so
  // "two" stays.
  auto first = create(GetParam(), dir / "folder", "new.txt");
  auto second = create(GetParam(), dir / "folder", "new.txt");
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->write("one") && second->write("two"));
  ASSERT_TRUE(second->commit_new());
  EXPECT_FALSE(first->commit_new());
  EXPECT_EQ(read_text(dir / "folder" / "new.txt"), "two");
  EXPECT_EQ(test::mode_of(dir / "folder" / "new.txt"), 0600u);
  // The four entries from above plus new.txt. The loser's temporary is already gone although first
  // is still in scope.
  EXPECT_EQ(names_in(dir / "folder").size(), 5u);
}

TEST_P(AtomicFileForms, MovedValueOwnsTheTemporary) {
  TempDir dir;
  auto file = create(GetParam(), dir.path(), "moved.txt");
  ASSERT_TRUE(file);
  // The move hands over the temporary and the duty to remove it. The next line moves from the
  // emptied value and destroys the result; if that still knew the temporary's name, the write and
  // commit after it would lose their file.
  AtomicFile moved = std::move(*file);
  { AtomicFile gone = std::move(*file); }  // an empty value removes nothing
  ASSERT_TRUE(moved.write("moved"));
  ASSERT_TRUE(moved.commit());
  EXPECT_EQ(read_text(dir / "moved.txt"), "moved");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"moved.txt"});
}

// A nameless file shows no name in its folder while it is written, nor when
// dropped; committed, it is the target, with the mode asked.
TEST_P(AtomicFileForms, ANamelessFileHasNoNameUntilCommitted) {
  test::Umask umask(022);
  TempDir dir;
  write_text(dir / "a.zip", "old");
  {
    // The third option asks for a nameless file. Unlike the ordinary form, which shows two names
    // while open, the folder lists only the old target.
    auto dropped = create(GetParam(), dir.path(), "a.zip", {0666, Sync::none, true});
    ASSERT_TRUE(dropped) << dropped.error().message();
    ASSERT_TRUE(dropped->write("never"));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a.zip"});
  }
  EXPECT_EQ(read_text(dir / "a.zip"), "old");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a.zip"});
  // The target exists in both rounds, so the commit has to replace an entry, and with either sync
  // setting it must leave no helper name behind.
  for (const Sync sync : {Sync::none, Sync::durable}) {
    auto file = create(GetParam(), dir.path(), "a.zip", {0666, sync, true});
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_TRUE(file->write("new"));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a.zip"});
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(read_text(dir / "a.zip"), "new");
    EXPECT_EQ(test::mode_of(dir / "a.zip"), 0644u);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a.zip"});
  }
}

TEST(AtomicFile, NameInAFolderIsOneComponent) {
  TempDir dir;
  std::filesystem::create_directories(dir / "sub");
  auto folder = open_folder(dir.path());
  ASSERT_TRUE(folder);
  // A name with a slash or a backslash, a dot name or an empty one is refused before anything is
  // created. The backslash is refused too, although Linux allows it in a file name.
  for (const std::string_view name : {"sub/x.txt", "..", ".", "", "a\\b"}) {
    auto file = AtomicFile::create_in(*folder, name);
    ASSERT_FALSE(file) << name;
    EXPECT_EQ(file.error(), std::errc::invalid_argument) << name;
  }
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"sub"});
  EXPECT_EQ(names_in(dir / "sub"), std::set<std::string>{});
}

TEST(AtomicFile, MissingFolderIsAnError) {
  TempDir dir;
  // The missing folder is reported by create, before there is anything to write to; it is not made
  // on the way.
  auto file = AtomicFile::create(dir / "missing" / "x.txt");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), std::errc::no_such_file_or_directory);
}

// The descriptor form is as safe as the way its folder was reached: the
// caller's open_folder_beneath refuses a link standing as the folder.
TEST(AtomicFile, LinkAsTheFolderIsRefusedBeforeAnyWrite) {
  TempDir dir;
  std::filesystem::create_directories(dir / "root");
  std::filesystem::create_directories(dir / "outside");
  std::filesystem::create_directory_symlink(dir / "outside", dir / "root" / "mods");
  auto root = open_folder(dir / "root");
  ASSERT_TRUE(root);
  auto folder = open_folder_beneath(*root, "mods");
  ASSERT_FALSE(folder);
  // Either error is a refusal of the link: which one comes back depends on whether the open
  // complains about a link or about something that is not a folder.
  EXPECT_TRUE(folder.error() == std::errc::too_many_symbolic_link_levels ||
              folder.error() == std::errc::not_a_directory)
      << folder.error().message();
  EXPECT_EQ(names_in(dir / "outside"), std::set<std::string>{});
}

}  // namespace
}  // namespace velmora::fs
