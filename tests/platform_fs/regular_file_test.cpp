/*
 * Checks reading a file whole and reading only its last bytes. Content must come back byte for
 * byte, and what cannot be read as a regular file must give the matching system error.
 */
#include "platform/fs/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_dir.h"

namespace velmora::fs {
namespace {

using test::TempDir;
using test::write_text;

TEST(ReadDocumentFile, WholeContentWithAnyBytes) {
  TempDir dir;
  // The length 6 counts the NUL, which would otherwise end the literal after "a". The long tail
  // makes the file too big for a small single read.
  const std::string bytes = std::string("a\0b\r\n\xff", 6) + std::string(200000, 'x');
  write_text(dir / "f", bytes);
  EXPECT_EQ(read_document_file(dir / "f").value(), bytes);
}

TEST(ReadDocumentFile, FailuresCarryTheSystemError) {
  TempDir dir;
  auto missing = read_document_file(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().value(), ENOENT);
  auto folder = read_document_file(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().value(), EISDIR);
}

// The last bytes of a file and how many came before them; what is no
// regular file fails at once, a FIFO without waiting for a writer.
TEST(ReadFileTail, TheLastBytesAndHowManyCameBefore) {
  TempDir dir;
  write_text(dir / "short", "abc");
  write_text(dir / "long", "0123456789");
  write_text(dir / "empty", "");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // With a limit of 4, the ten bytes of "long" give "6789" with 6 before; a file shorter than the
  // limit comes back whole with 0 before.
  const struct {
    const char* name;
    std::string bytes;
    std::uint64_t before;
  } read[] = {{"short", "abc", 0}, {"long", "6789", 6}, {"empty", "", 0}};
  for (const auto& c : read) {
    auto tail = read_file_tail(dir / c.name, 4);
    ASSERT_TRUE(tail) << c.name << ": " << tail.error().message();
    EXPECT_EQ(tail->bytes, c.bytes) << c.name;
    EXPECT_EQ(tail->before, c.before) << c.name;
  }
  const struct {
    const char* name;
    int error;
  } failed[] = {{"missing", ENOENT}, {"fifo", EINVAL}, {".", EISDIR}};
  for (const auto& c : failed) {
    auto tail = read_file_tail(dir / c.name, 4);
    ASSERT_FALSE(tail) << c.name;
    EXPECT_EQ(tail.error().value(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace velmora::fs
