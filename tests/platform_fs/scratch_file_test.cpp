/*
 * Ties a temporary file's life to a value: making a ScratchFile picks a name beside the target
 * without creating anything, the test writes the file there itself, and the end or reassignment of
 * the owning value removes what stands at that name. Moving hands that duty on. The last test
 * covers the other kind, a file reached through its descriptor alone. Folder listings inside and
 * after a scope show what exists at each moment.
 */
#include "platform/fs/scratch_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <utility>

#include "platform/fs/files.h"
#include "support/fs_checks.h"
#include "support/temp_dir.h"

namespace velmora::fs {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

TEST(ScratchFile, TemporaryNameBesideTheNameGiven) {
  TempDir dir;
  const ScratchFile file(dir / "modpack.zip");
  EXPECT_EQ(file.path().parent_path(), dir.path());
  EXPECT_TRUE(is_temporary_sibling_name(file.path().filename().native())) << file.path();
  EXPECT_FALSE(std::filesystem::exists(file.path()));
}

TEST(ScratchFile, FileGoesWithTheLastOwner) {
  TempDir dir;
  std::filesystem::path path;
  {
    ScratchFile file(dir / "pack.mrpack");
    path = file.path();
    write_text(path, "archive");
    // `path` was copied before the moves, so the file can still be checked once `file` no longer
    // owns it.
    ScratchFile moved = std::move(file);
    { ScratchFile emptied = std::move(file); }  // a moved-from value owns nothing
    EXPECT_EQ(read_text(path), "archive");
    ScratchFile other(dir / "other.mrpack");
    write_text(other.path(), "other");
    other = std::move(moved);  // the file `other` held goes now
    EXPECT_EQ(test::names_in(dir.path()), std::set<std::string>{path.filename().string()});
  }
  EXPECT_EQ(test::names_in(dir.path()), std::set<std::string>{});
}

TEST(ScratchFile, LinkAtItsNameIsRemovedNotFollowed) {
  TempDir dir;
  write_text(dir / "outside" / "keep.txt", "keep");
  {
    const ScratchFile file(dir / "modpack.zip");
    // The name is still free, so a link can take it; a removal that followed the link would delete
    // keep.txt.
    std::filesystem::create_symlink(dir / "outside" / "keep.txt", file.path());
  }
  EXPECT_EQ(test::names_in(dir.path()), std::set<std::string>{"outside"});
  EXPECT_EQ(read_text(dir / "outside" / "keep.txt"), "keep");
}

TEST(UnnamedFile, HoldsDataButNoNameInItsFolder) {
  TempDir dir;
  write_text(dir / "kept.txt", "k");
  {
    auto file = open_unnamed_file(dir.path());
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_EQ(::write(file->get(), "deflated", 8), 8);
    EXPECT_EQ(test::names_in(dir.path()), std::set<std::string>{"kept.txt"});
    char back[8] = {};
    // pread starts at offset 0 whatever the file position, which the write left at 8, the end of
    // the data.
    ASSERT_EQ(::pread(file->get(), back, sizeof back, 0), 8);
    EXPECT_EQ(std::string(back, sizeof back), "deflated");
  }
  EXPECT_EQ(test::names_in(dir.path()), std::set<std::string>{"kept.txt"});
  auto missing = open_unnamed_file(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().value(), ENOENT);
}

}  // namespace
}  // namespace velmora::fs
