#include "platform/zip/extract.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/beneath.h"
#include "support/fs_checks.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::zip {
namespace {

namespace stdfs = std::filesystem;
using Kind = ExtractError::Kind;

const std::string content = [] {
  std::string text;
  while (text.size() < 200'000) text += "natives/liblwjgl.so " + std::to_string(text.size());
  return text;
}();

struct EntryCase {
  const char* label;
  std::uint16_t method;
  std::optional<std::uint32_t> declared;  // a header that lies about the size
  bool damage_data;                       // bytes changed inside the data: the CRC fails
  std::optional<Kind> failure;
};

// Each entry streamed into a file: the file holds exactly its content, or
// the entry's failure leaves the old file and no temporary.
TEST(ZipExtract, AnEntryBecomesItsFileOrLeavesTheOldOne) {
  const EntryCase cases[] = {
      {"stored", method_stored, std::nullopt, false, std::nullopt},
      {"deflate", method_deflate, std::nullopt, false, std::nullopt},
      {"zstd", method_zstd, std::nullopt, false, std::nullopt},
      {"stored_ends_short", method_stored, 1'800'000'000u, false, Kind::damaged},
      {"deflate_ends_short", method_deflate, 1'800'000'000u, false, Kind::damaged},
      {"deflate_runs_long", method_deflate, 1000u, false, Kind::damaged},
      {"stored_bad_crc", method_stored, std::nullopt, true, Kind::damaged},
  };
  const test::Umask umask(022);
  for (const EntryCase& c : cases) {
    std::string bytes = test::build_zip({{"a.txt", "A"}, {"lib.so", content, c.method}});
    if (c.declared) test::declare_size(bytes, "lib.so", *c.declared);
    if (c.damage_data) bytes[test::entry_data_offset(bytes, "lib.so") + 100] ^= 0x55;
    auto archive = Archive::open_memory(bytes);
    ASSERT_TRUE(archive) << c.label << ": " << archive.error().text();
    test::TempDir dir;
    test::write_text(dir / "lib.so", "old");
    auto done = extract_entry(*archive, 1, dir / "lib.so");
    if (!c.failure) {
      ASSERT_TRUE(done) << c.label << ": " << done.error().text();
      EXPECT_EQ(test::read_text(dir / "lib.so"), content) << c.label;
      EXPECT_EQ(test::mode_of(dir / "lib.so"), 0644u) << c.label;  // 0666 before the umask
    } else {
      ASSERT_FALSE(done) << c.label;
      EXPECT_EQ(done.error().kind, *c.failure) << c.label;
      EXPECT_FALSE(done.error().text().empty()) << c.label;
      EXPECT_EQ(test::read_text(dir / "lib.so"), "old") << c.label;
    }
    EXPECT_EQ(test::names_in(dir.path()), std::set<std::string>{"lib.so"}) << c.label;
  }
}

// What stands at the target: a link is replaced by the file, never followed
// (through a path or a folder descriptor alike); a folder there, or a missing
// folder, is the disk's failure with the system's code.
TEST(ZipExtract, TheTargetIsReplacedNeverFollowed) {
  auto archive = Archive::open_memory(test::build_zip({{"lib.so", content}}));
  ASSERT_TRUE(archive);
  for (bool by_descriptor : {false, true}) {
    test::TempDir dir;
    test::write_text(dir / "outside", "secret");
    stdfs::create_directories(dir / "natives");
    stdfs::create_symlink(dir / "outside", dir / "natives" / "lib.so");
    auto folder = fs::open_folder(dir / "natives");
    ASSERT_TRUE(folder);
    auto done = by_descriptor ? extract_entry(*archive, 0, *folder, "lib.so")
                              : extract_entry(*archive, 0, dir / "natives" / "lib.so");
    ASSERT_TRUE(done) << done.error().text();
    EXPECT_FALSE(stdfs::is_symlink(dir / "natives" / "lib.so"));
    EXPECT_EQ(test::read_text(dir / "natives" / "lib.so"), content);
    EXPECT_EQ(test::read_text(dir / "outside"), "secret");
  }
  test::TempDir dir;
  test::write_text(dir / "taken" / "inner", "kept");
  const struct {
    stdfs::path target;
    int system;
  } blocked[] = {{dir / "taken", EISDIR}, {dir / "missing" / "lib.so", ENOENT}};
  for (const auto& c : blocked) {
    auto done = extract_entry(*archive, 0, c.target);
    ASSERT_FALSE(done) << c.target;
    EXPECT_EQ(done.error().kind, Kind::disk) << c.target;
    EXPECT_EQ(done.error().system.value(), c.system) << c.target;
  }
  EXPECT_EQ(test::names_in(dir.path()), std::set<std::string>{"taken"});
  EXPECT_EQ(test::read_text(dir / "taken" / "inner"), "kept");
}

// A write that fails half way (here the process's file size limit, in a
// child) is the disk's failure, not a damaged entry, and leaves nothing.
TEST(ZipExtract, AFullDiskIsTheDisksFailure) {
  test::TempDir dir;
  auto archive = Archive::open_memory(test::build_zip({{"big.bin", std::string(4 * 1024 * 1024, 'b')}}));
  ASSERT_TRUE(archive);
  const auto check = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024 * 1024, 1024 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(10);
    auto done = extract_entry(*archive, 0, dir / "big.bin");
    if (done) std::_Exit(11);
    if (done.error().kind != Kind::disk || done.error().system.value() != EFBIG) std::_Exit(12);
    std::_Exit(test::names_in(dir.path()).empty() ? 0 : 13);
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(check(), testing::ExitedWithCode(0), "");
}

// Every file the filter takes, below the folder (made first, with the
// sub-folders the names hold); folder entries, names that would leave it and
// names with a step no folder can hold (past 255 bytes) passed over; the
// first damaged entry ends it.
TEST(ZipExtract, TheFilesOfAnArchiveIntoAFolder) {
  test::TempDir dir;
  const stdfs::path out = dir / "a" / "natives";
  std::string bytes = test::build_zip({{"META-INF/MANIFEST.MF", "m"},
                                       {"lwjgl.so", "so"},
                                       {"folder/", "", 0},
                                       {"deep/er/b.so", "deep"},
                                       {"../escape.so", "no"},
                                       {"/abs.so", "no"},
                                       {"C:drive.so", "no"},
                                       {"deep/" + std::string(256, 'n') + ".so", "no"},
                                       {"short.so", content},
                                       {"after.so", "never"}});
  auto whole = Archive::open_memory(bytes);
  ASSERT_TRUE(whole);
  std::vector<std::string> asked;
  const auto wanted = [&](std::string_view name) {
    asked.emplace_back(name);
    return !name.starts_with("META-INF/") && !name.starts_with("short") && !name.starts_with("after");
  };
  ASSERT_TRUE(extract_files(*whole, out, wanted));
  EXPECT_EQ(test::read_text(out / "lwjgl.so"), "so");
  EXPECT_EQ(test::read_text(out / "deep" / "er" / "b.so"), "deep");
  EXPECT_EQ(test::names_in(out), (std::set<std::string>{"lwjgl.so", "deep"}));
  EXPECT_EQ(test::names_in(dir.path()), std::set<std::string>{"a"});
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "folder/"), 0);

  test::declare_size(bytes, "short.so", 1'800'000'000u);
  auto damaged = Archive::open_memory(bytes);
  ASSERT_TRUE(damaged);
  auto failed = extract_files(*damaged, dir / "b", [](std::string_view) { return true; });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, Kind::damaged);
  EXPECT_EQ(failed.error().text(), "Zip archive inconsistent");
  EXPECT_TRUE(stdfs::exists(dir / "b" / "lwjgl.so"));
  EXPECT_FALSE(stdfs::exists(dir / "b" / "short.so"));
  EXPECT_FALSE(stdfs::exists(dir / "b" / "after.so"));
}

}  // namespace
}  // namespace velmora::zip
