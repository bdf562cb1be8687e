#include "platform/fs/folder_entries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

namespace velmora::fs {
namespace {

namespace stdfs = std::filesystem;
using test::write_text;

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
TEST(FolderEntries, AWalkedFileIsOpenedWithoutFollowingALink) {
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
  stdfs::create_directory_symlink(dir / "moved", root / "d");
  stdfs::create_directories(root / "folder.txt");
  ASSERT_EQ(::mkfifo((root / "pipe.txt").c_str(), 0600), 0);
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
