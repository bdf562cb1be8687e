/*
 * Checks the operations that take an open root folder and a relative path, and must stay beneath
 * that root. Each test builds a Tree whose links lead out to a sibling folder, tries paths that
 * pass through links, climb with ".." or are malformed, and then checks that the files outside are
 * whole. Refusals are compared by errno where the reason matters: EINVAL for a path rejected for
 * its form, ENOTDIR or ELOOP for a step that is no real folder.
 */
#include "platform/fs/beneath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_dir.h"

namespace velmora::fs {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

// root/ holds a small tree with links out of it; outside/ must never lose a file.
struct Tree {
  // Must stay the first member: root and outside are initialised from it, and members are
  // initialised in order of declaration.
  TempDir dir;
  std::filesystem::path root = dir / "root";
  std::filesystem::path outside = dir / "outside";
  Tree() {
    write_text(outside / "keep.txt", "keep");
    write_text(outside / "inner" / "keep.txt", "keep");
    write_text(root / "pack" / "mods" / "a.jar", "a");
    write_text(root / "pack" / "deep" / "er" / "b.txt", "b");
    std::filesystem::create_directories(root / "pack" / "empty");
    // One link to a folder and one to a file lie inside pack, where a recursive removal meets
    // them; root/link lies beside pack and must survive that removal.
    std::filesystem::create_directory_symlink(outside, root / "pack" / "to-outside");
    std::filesystem::create_symlink(outside / "keep.txt", root / "pack" / "mods" / "to-file.jar");
    std::filesystem::create_directory_symlink(outside, root / "link");
    ::mkfifo((root / "pack" / "pipe").c_str(), 0600);
  }
  void expect_outside_whole() const {
    EXPECT_EQ(read_text(outside / "keep.txt"), "keep");
    EXPECT_EQ(read_text(outside / "inner" / "keep.txt"), "keep");
  }
  // Uses EXPECT because ASSERT returns from the function without a value and so works only in void
  // functions. On failure the test is marked failed and the caller gets an empty Fd.
  Fd open_root() const {
    auto folder = open_folder(root);
    EXPECT_TRUE(folder) << folder.error().message();
    return folder ? std::move(*folder) : Fd();
  }
};

TEST(MakeFolderBeneath, MakesMissingStepsAndNeverGoesThroughALink) {
  Tree tree;
  const Fd root = tree.open_root();
  ASSERT_TRUE(make_folder_beneath(root, "pack/new/er"));
  EXPECT_TRUE(std::filesystem::is_directory(tree.root / "pack" / "new" / "er"));
  EXPECT_TRUE(make_folder_beneath(root, "pack/mods"));  // present already
  const struct {
    std::string relative;
    int error;
  } refused[] = {// a link is not entered (O_DIRECTORY refuses it before O_NOFOLLOW does)
                 {"link", ENOTDIR},
                 {"link/inner", ENOTDIR},
                 {"pack/to-outside/new", ENOTDIR},
                 {"pack/mods/a.jar/x", ENOTDIR},
                 {"../outside/new", EINVAL}};
  for (const auto& c : refused) {
    auto made = make_folder_beneath(root, c.relative);
    ASSERT_FALSE(made) << c.relative;
    EXPECT_EQ(made.error().value(), c.error) << c.relative;
  }
  // An error alone would not show that nothing was made before it was returned, so the places
  // behind the links are checked too.
  EXPECT_FALSE(std::filesystem::exists(tree.outside / "new"));
  EXPECT_FALSE(std::filesystem::exists(tree.outside / "inner" / "new"));
  tree.expect_outside_whole();
}

TEST(RemoveTreeBeneath, RemovesLinksAsLinksAndNeverEntersThem) {
  Tree tree;
  const Fd root = tree.open_root();
  ASSERT_TRUE(remove_tree_beneath(root, "pack"));
  // symlink_status looks at the entry itself, so a link left under this name would also count as
  // existing.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tree.root / "pack")));
  tree.expect_outside_whole();
  EXPECT_TRUE(std::filesystem::is_symlink(tree.root / "link"));
}

TEST(RemoveTreeBeneath, RefusedPlacesRemoveNothing) {
  struct Case {
    std::string relative;
    int error;
  };
  const Case cases[] = {
      {"link/inner", ENOTDIR},  // a step that is a link is not entered (ELOOP or ENOTDIR)
      {"pack/to-outside/inner", ENOTDIR},
      {"../outside", EINVAL},
      {"pack/../../outside", EINVAL},
      {"/abs", EINVAL},
      {"", EINVAL},
      {std::string("pack\0/x", 6), EINVAL},
      {"missing/x", ENOENT},
  };
  // A fresh tree for each case, so that a wrong removal in one cannot hide or cause a failure in
  // the next.
  for (const Case& c : cases) {
    Tree tree;
    const Fd root = tree.open_root();
    auto removed = remove_tree_beneath(root, c.relative);
    ASSERT_FALSE(removed) << c.relative;
    if (c.error == ENOTDIR)
      EXPECT_TRUE(removed.error().value() == ENOTDIR || removed.error().value() == ELOOP) << c.relative;
    else
      EXPECT_EQ(removed.error().value(), c.error) << c.relative;
    tree.expect_outside_whole();
    // Several refused paths begin with pack, so its content must still be there: a refusal may not
    // come after part of the removal.
    EXPECT_EQ(read_text(tree.root / "pack" / "mods" / "a.jar"), "a") << c.relative;
  }
}

TEST(RemoveFileBeneath, OnlyRegularFilesGo) {
  struct Case {
    std::string relative;
    bool removed;
  };
  // Both paths that succeed name the same a.jar, once with backslashes, which count as separators
  // here. The checks below rely on this: a.jar is gone exactly when removed is true.
  const Case cases[] = {
      {"pack/mods/a.jar", true},
      {"pack\\mods\\a.jar", true},
      {"pack/mods/to-file.jar", false},  // a link to a file outside
      {"pack/empty", false},
      {"pack/empty/", false},
      {"pack/pipe", false},
      {"pack/to-outside/keep.txt", false},
      {"link/keep.txt", false},
      {"pack/mods/../../../outside/keep.txt", false},
      {"pack/mods/missing.jar", false},
  };
  for (const Case& c : cases) {
    Tree tree;
    const Fd root = tree.open_root();
    EXPECT_EQ(remove_file_beneath(root, c.relative).has_value(), c.removed) << c.relative;
    EXPECT_EQ(std::filesystem::exists(tree.root / "pack" / "mods" / "a.jar"), !c.removed) << c.relative;
    EXPECT_TRUE(std::filesystem::is_directory(tree.root / "pack" / "empty")) << c.relative;
    EXPECT_TRUE(std::filesystem::is_symlink(tree.root / "pack" / "mods" / "to-file.jar")) << c.relative;
    tree.expect_outside_whole();
  }
}

TEST(OpenFolderBeneath, OnlyRealFolders) {
  Tree tree;
  const Fd root = tree.open_root();
  EXPECT_TRUE(open_folder_beneath(root, "pack/deep/er"));
  // A trailing slash is accepted for a folder.
  EXPECT_TRUE(open_folder_beneath(root, "pack/deep/er/"));
  EXPECT_FALSE(open_folder_beneath(root, "link"));
  EXPECT_FALSE(open_folder_beneath(root, "pack/to-outside/inner"));
  EXPECT_FALSE(open_folder_beneath(root, "pack/mods/a.jar"));
  // The length 7 keeps the NUL and what follows it; a path cut there would open /tmp instead of
  // failing.
  EXPECT_FALSE(open_folder(std::string("/tmp\0/x", 7)));
}

}  // namespace
}  // namespace velmora::fs
