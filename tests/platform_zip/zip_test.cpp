#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/whole_io.h"
#include "platform/zip/reader.h"
#include "platform/zip/writer.h"
#include "support/fs_checks.h"
#include "support/mixed_folder.h"
#include "support/process_memory.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::zip {
namespace {

using test::ZipEntry;

// Text that compresses, followed by bytes that do not, so every method has
// real work on both kinds of input.
std::string sample(std::size_t size, unsigned seed) {
  std::string text;
  while (text.size() < size / 2) text += "natives/liblwjgl.so ";
  std::mt19937 random(seed);
  while (text.size() < size) text.push_back(static_cast<char>(random() & 0xFF));
  return text;
}

struct MethodCase {
  const char* label;
  std::uint16_t method;
  std::size_t size;
};

class EveryMethod : public testing::TestWithParam<MethodCase> {};

TEST_P(EveryMethod, ReadsBackWhatWasStored) {
  const MethodCase& c = GetParam();
  const std::string content = sample(c.size, c.method);
  auto archive =
      Archive::open_memory(test::build_zip({{"first.txt", "x", 0}, {"dir/entry.bin", content, c.method}}));
  ASSERT_TRUE(archive) << archive.error().text();
  ASSERT_EQ(archive->size(), 2u);
  auto info = archive->entry(1);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "dir/entry.bin");
  EXPECT_EQ(info->method, c.method);
  EXPECT_EQ(info->size, content.size());
  auto read = archive->read_all(1);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(*read, content);
}

INSTANTIATE_TEST_SUITE_P(Methods, EveryMethod,
                         testing::Values(MethodCase{"stored", method_stored, 5000},
                                         MethodCase{"deflate", method_deflate, 5000},
                                         MethodCase{"bzip2", method_bzip2, 5000},
                                         MethodCase{"zstd", method_zstd, 5000},
                                         // Larger than one read piece and one zstd output block.
                                         MethodCase{"zstd_large", method_zstd, 3 * 1024 * 1024 + 17},
                                         MethodCase{"deflate_large", method_deflate, 3 * 1024 * 1024 + 17},
                                         MethodCase{"zstd_empty", method_zstd, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ZipReader, DamagedDataIsAnErrorNotWrongContent) {
  for (std::uint16_t method : {method_deflate, method_zstd, method_stored}) {
    const std::string content = sample(20000, 7);
    std::string bytes = test::build_zip({{"a.bin", content, method}});
    std::size_t data = test::entry_data_offset(bytes, "a.bin");
    for (std::size_t i = 100; i < 140; ++i) bytes[data + i] = static_cast<char>(bytes[data + i] ^ 0x5A);
    auto archive = Archive::open_memory(bytes);
    ASSERT_TRUE(archive) << archive.error().text();
    auto read = archive->read_all(0);
    EXPECT_FALSE(read) << "method " << method;
  }
}

struct LieCase {
  const char* label;
  std::uint16_t method;
  std::size_t real_size;
  std::uint32_t declared;
};

class LyingSize : public testing::TestWithParam<LieCase> {};

// The header claims less than the data holds: the read stops at the declared
// size with the damaged-entry error, and nothing past it reaches the sink.
TEST_P(LyingSize, StopsAtTheDeclaredSize) {
  const LieCase& c = GetParam();
  const std::string content(c.real_size, 'z');  // compresses well: a small archive that inflates far
  std::string bytes = test::build_zip({{"lib.so", content, c.method}});
  test::declare_size(bytes, "lib.so", c.declared);
  auto archive = Archive::open_memory(bytes);
  ASSERT_TRUE(archive) << archive.error().text();
  EXPECT_EQ(archive->entry(0)->size, c.declared);
  std::uint64_t received = 0;
  auto read = archive->read(0, [&](std::string_view piece) {
    received += piece.size();
    return true;
  });
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "Zip archive inconsistent");
  EXPECT_LE(received, c.declared);
}

INSTANTIATE_TEST_SUITE_P(Methods, LyingSize,
                         testing::Values(LieCase{"stored", method_stored, 200000, 10},
                                         LieCase{"deflate", method_deflate, 8 * 1024 * 1024, 10},
                                         LieCase{"bzip2", method_bzip2, 8 * 1024 * 1024, 10},
                                         LieCase{"zstd", method_zstd, 8 * 1024 * 1024, 10},
                                         // One byte over, past a whole read piece.
                                         LieCase{"deflate_one_over", method_deflate, 100001, 100000},
                                         LieCase{"zstd_one_over", method_zstd, 300001, 300000},
                                         LieCase{"declares_empty", method_deflate, 1, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

// The header claims more than the data holds (a deflate entry declared 1.8 GB
// that gives 280 bytes): the entry is damaged whatever the method, read whole
// or streamed, once all it gave has been read.
TEST(ZipReader, AnEntryThatEndsShortIsDamagedWhateverTheMethod) {
  for (std::uint16_t method : {method_stored, method_deflate, method_bzip2, method_zstd}) {
    const std::string content(280, 'z');
    std::string bytes = test::build_zip({{"index.json", content, method}});
    test::declare_size(bytes, "index.json", 1'800'000'000u);
    auto archive = Archive::open_memory(bytes);
    ASSERT_TRUE(archive) << archive.error().text();
    auto whole = archive->read_all(0);
    ASSERT_FALSE(whole) << "method " << method << ": " << whole->size() << " bytes read as the whole entry";
    EXPECT_EQ(whole.error().text(), "Zip archive inconsistent");
    std::uint64_t received = 0;
    auto streamed = archive->read(0, [&](std::string_view piece) {
      received += piece.size();
      return true;
    });
    ASSERT_FALSE(streamed) << "method " << method;
    EXPECT_EQ(streamed.error().text(), "Zip archive inconsistent");
    EXPECT_LE(received, content.size());
  }
}

struct BoundCase {
  const char* label;
  std::string content;
  std::uint64_t blanks;
  std::optional<std::uint32_t> declared;  // a header that lies, when set
  std::uint64_t limit;
  bool refused;
};

// A document read whole is refused on its declared size, before anything of
// it is read: an honest entry that unpacks past the limit, and a header that
// declares past it for a few bytes alike. Up to the limit it reads.
TEST(ZipReader, ADocumentDeclaredPastItsLimitIsRefusedBeforeItIsRead) {
  const std::vector<BoundCase> cases{
      {"at_the_limit", "{}", 998, std::nullopt, 1000, false},
      {"one_past", "{}", 999, std::nullopt, 1000, true},
      {"a_gibibyte_of_blanks", "{}", std::uint64_t{1} << 30, std::nullopt, 16 * 1024 * 1024, true},
      {"a_header_that_declares_a_gibibyte", "{}", 0, 1u << 30, 16 * 1024 * 1024, true},
  };
  for (const BoundCase& c : cases) {
    std::string bytes =
        test::build_zip({{"a.txt", "A"}, {"index.json", c.content, method_deflate, c.blanks}});
    if (c.declared) test::declare_size(bytes, "index.json", *c.declared);
    auto archive = Archive::open_memory(bytes);
    ASSERT_TRUE(archive) << c.label << ": " << archive.error().text();
    bool opened = true;
    auto read = archive->read_bounded(1, c.limit, opened);
    if (!c.refused) {
      ASSERT_TRUE(read) << c.label << ": " << read.error().text();
      EXPECT_EQ(*read, c.content + std::string(c.blanks, ' ')) << c.label;
      EXPECT_TRUE(opened) << c.label;
      continue;
    }
    ASSERT_FALSE(read) << c.label;
    EXPECT_EQ(read.error().kind, Error::Kind::too_large) << c.label;
    EXPECT_EQ(read.error().text(),
              "entrée \"index.json\" trop volumineuse (plus de " + std::to_string(c.limit) + " octets)")
        << c.label;
    EXPECT_FALSE(opened) << c.label;
  }
}

TEST(ZipReader, AFileThatCannotBeOpenedIsTheSystemsError) {
  test::TempDir dir;
  test::write_text(dir / "page.html", "<html>404 Not Found</html>");
  const struct {
    std::filesystem::path path;
    Error::Kind kind;
    int system;
  } cases[] = {{dir / "missing.jar", Error::Kind::file, ENOENT},
               {dir.path(), Error::Kind::file, EISDIR},
               {"/dev/null", Error::Kind::file, EINVAL},
               {dir / "page.html", Error::Kind::archive, 0}};
  for (const auto& c : cases) {
    auto archive = Archive::open_file(c.path);
    ASSERT_FALSE(archive) << c.path;
    EXPECT_EQ(archive.error().kind, c.kind) << c.path;
    EXPECT_EQ(archive.error().system.value(), c.system) << c.path;
    EXPECT_FALSE(archive.error().text().empty()) << c.path;
  }
}

// Entries that share bytes are refused as the archive opens, from a file or
// from memory (ten names over one local entry unpacked it ten times), and so
// are entries whose offset lies past the end or on the central directory, a
// second end record naming the directory libzip reads (twenty names over one
// 10 MiB entry, while the last end record named twenty small files), end
// records that libzip reads elsewhere than zipfile and UnZip do (two
// archives glued together, of one layout or not, an end record in the
// archive's comment, a zip64 locator pointing to the first of two glued
// archives, a zip64 record that the 32-bit record contradicts), and a local
// header that names another file than its central record.
TEST(ZipReader, RefusesEntriesThatShareBytesOrLieOutsideTheirPlace) {
  const std::string honest = test::build_zip({{"a.txt", "aaaa"}, {"b.txt", "bbbb"}});
  test::TempDir dir;
  for (const auto& c : test::misplaced_archives({{"b.txt", "bbbb"}}, "")) {
    test::write_text(dir / "a.zip", c.bytes);
    for (const bool from_file : {false, true}) {
      auto archive = from_file ? Archive::open_file(dir / "a.zip") : Archive::open_memory(c.bytes);
      ASSERT_FALSE(archive) << c.label << from_file;
      EXPECT_EQ(archive.error().kind, Error::Kind::archive) << c.label << from_file;
      EXPECT_EQ(archive.error().text(), c.reader_text) << c.label << from_file;
    }
  }
  auto opened = Archive::open_memory(honest);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(opened->size(), 2u);
  // An empty zip file stored near the end holds an end record of its own,
  // which names an empty directory; an archive comment, zip64 end records:
  // each archive is read as zipfile and UnZip read it.
  for (const auto& c : test::honest_archives({{"a.txt", "aaaa"}, {"b/c.txt", "cccc"}}, "")) {
    test::write_text(dir / "honest.zip", c.bytes);
    for (const bool from_file : {false, true}) {
      auto archive = from_file ? Archive::open_file(dir / "honest.zip") : Archive::open_memory(c.bytes);
      ASSERT_TRUE(archive) << c.label << from_file << archive.error().text();
      EXPECT_EQ(archive->size(), c.entries.size()) << c.label << from_file;
      for (const ZipEntry& entry : c.entries) {
        auto index = archive->find(entry.name);
        ASSERT_TRUE(index) << c.label << entry.name;
        EXPECT_EQ(archive->read_all(*index).value(), entry.content) << c.label << entry.name;
      }
    }
  }
}

// A zip64 end record is taken where zipfile and UnZip take it: the 32-bit
// record may leave any value at its all-ones mark ("see zip64") or give it,
// but a value it gives otherwise than the zip64 record (which libzip takes,
// and UnZip then passes over for the 32-bit record) refuses the archive.
TEST(ZipReader, AZip64EndRecordMustAgreeWithTheValuesOfThe32BitOne) {
  const std::string made = test::build_with_info_zip({{"a.txt", "aaaa"}, {"b.txt", "bbbb"}}, {"-fz"});
  ASSERT_EQ(test::end_record_value(made, 16, 4), 0xFFFFFFFFu);
  const auto directory = made.find(std::string("PK\x01\x02", 4));
  const std::uint64_t size = test::end_record_value(made, 12, 4);
  struct Case {
    const char* label;
    std::size_t at;
    std::size_t width;
    std::uint64_t value;
    bool opens;
  };
  const Case cases[] = {
      {"offset given", 16, 4, directory, true},
      {"size left to zip64", 12, 4, 0xFFFFFFFF, true},
      {"counts left to zip64", 10, 2, 0xFFFF, true},
      {"other offset", 16, 4, directory + 1, false},
      {"other size", 12, 4, size - 1, false},
      {"other total count", 10, 2, 3, false},
      {"other count on this disk", 8, 2, 1, false},
      {"other disk of the directory", 6, 2, 1, false},
      {"other disk", 4, 2, 1, false},
  };
  for (const Case& c : cases) {
    std::string archive = made;
    test::set_end_record_value(archive, c.at, c.width, c.value);
    auto opened = Archive::open_memory(archive);
    ASSERT_EQ(opened.has_value(), c.opens) << c.label;
    if (c.opens) {
      EXPECT_EQ(opened->read_all(*opened->find("b.txt")).value(), "bbbb") << c.label;
    } else {
      EXPECT_EQ(opened.error().text(), several_directories_text) << c.label;
    }
  }
}

// The peak resident memory, in MB, that `run` adds in a child process,
// whose peak is its own; 250 when `run` fails.
int peak_growth_mb(const std::function<bool()>& run) {
  const pid_t child = ::fork();
  if (child == 0) {
    const long before = static_cast<long>(test::status_kb("VmRSS:"));
    if (!run()) std::_Exit(250);
    const long grown_mb = (static_cast<long>(test::status_kb("VmHWM:")) - before) / 1024;
    std::_Exit(static_cast<int>(std::clamp(grown_mb, 0L, 249L)));
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 255;
  return WEXITSTATUS(status);
}

// Opening an archive whose central directory is some tens of megabytes adds
// little to what libzip holds for it: the layout check reads the directory in
// pieces (it held a whole copy beside libzip's entries).
TEST(ZipReader, TheLayoutCheckAddsLittleToWhatLibzipHolds) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own bookkeeping holds freed memory";
#endif
  test::TempDir dir;
  const std::filesystem::path path = dir / "many.zip";
  // Built in a child too: this process holds none of it when the others fork.
  ASSERT_LT(peak_growth_mb([&] {
              std::vector<ZipEntry> entries;
              const std::string stem = "config/" + std::string(150, 'n') + "/";
              for (int i = 0; i < 200'000; ++i)
                entries.push_back({stem + std::to_string(i), "", method_stored});
              test::write_zip(path, entries);
              return true;
            }),
            250);
  const int libzip = peak_growth_mb([&] {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) return false;
    zip_discard(archive);
    return true;
  });
  const int reader = peak_growth_mb([&] { return Archive::open_file(path).has_value(); });
  ASSERT_LT(libzip, 250) << "libzip did not open the archive";
  ASSERT_LT(reader, 250) << "the reader did not open the archive";
  RecordProperty("libzip_mb", libzip);
  RecordProperty("reader_mb", reader);
  EXPECT_GT(libzip, 16) << "MB held by libzip: too few to compare";
  EXPECT_LT(reader - libzip, libzip / 4) << "MB held by libzip: " << libzip << ", by the reader: " << reader;
}

TEST(ZipReader, RefusesWhatIsNotAnArchive) {
  EXPECT_FALSE(Archive::open_memory("<html>404 Not Found</html>"));
  EXPECT_FALSE(Archive::open_memory(""));
  test::TempDir dir;
  auto missing = Archive::open_file(dir / "missing.jar");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().text().empty());
}

TEST(ZipReader, OpensFilesAndFindsEntriesByExactName) {
  test::TempDir dir;
  test::write_zip(
      dir / "a.jar",
      {{"META-INF/", "", 0}, {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}, {"a.dll", "A"}});
  auto archive = Archive::open_file(dir / "a.jar");
  ASSERT_TRUE(archive) << archive.error().text();
  auto entries = archive->entries();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_TRUE((*entries)[0].is_directory());
  EXPECT_FALSE((*entries)[2].is_directory());
  EXPECT_EQ(archive->find("a.dll"), 2u);
  EXPECT_FALSE(archive->find("A.dll"));
}

TEST(ZipReader, StreamsAnEntryInPiecesAndStopsWhenAsked) {
  const std::string content = sample(1024 * 1024, 3);
  auto archive = Archive::open_memory(test::build_zip({{"big", content, method_zstd}}));
  ASSERT_TRUE(archive);
  std::size_t pieces = 0;
  auto stopped = archive->read(0, [&](std::string_view) { return ++pieces < 2; });
  EXPECT_FALSE(stopped);
  EXPECT_EQ(pieces, 2u);
}

TEST(ZipWriter, WritesDeflateEntriesThatReadBack) {
  test::TempDir dir;
  test::write_text(dir / "source.txt", "from a file");
  auto writer = Writer::create(dir / "out.zip");
  ASSERT_TRUE(writer) << writer.error().text();
  ASSERT_TRUE(writer->add_directory("mods/"));
  ASSERT_TRUE(writer->add_bytes("manifest.json", std::string(10000, '{')));
  ASSERT_TRUE(writer->add_file("mods/source.txt", dir / "source.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out.zip"));  // nothing in place before close
  ASSERT_TRUE(writer->close());

  auto archive = Archive::open_file(dir / "out.zip");
  ASSERT_TRUE(archive) << archive.error().text();
  auto manifest = archive->find("manifest.json");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(archive->entry(*manifest)->method, method_deflate);
  EXPECT_EQ(*archive->read_all(*manifest), std::string(10000, '{'));
  EXPECT_EQ(*archive->read_all(*archive->find("mods/source.txt")), "from a file");
  EXPECT_TRUE(archive->entry(*archive->find("mods/"))->is_directory());
  // Only the archive itself is left in the folder: no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(ZipWriter, OptionsGiveEveryEntryOneTimeOneModeAndTheLevel) {
  test::TempDir dir;
  test::write_text(dir / "source.txt", "from a file");
  const std::time_t fixed = 1600000000;  // even: zip times step by two seconds
  const WriterOptions options{6, fixed, 0100644};
  auto writer = Writer::create(dir / "out.zip", options);
  ASSERT_TRUE(writer) << writer.error().text();
  ASSERT_TRUE(writer->add_directory("mods/"));
  ASSERT_TRUE(writer->add_bytes("manifest.json", sample(50000, 1)));
  ASSERT_TRUE(writer->add_file("mods/source.txt", dir / "source.txt"));
  ASSERT_TRUE(writer->close());
  const auto entries = test::written_entries(dir / "out.zip");
  ASSERT_EQ(entries.size(), 3u);
  for (const auto& [name, entry] : entries) {
    EXPECT_EQ(entry.mtime, fixed) << name;
    EXPECT_EQ(entry.mode, 0100644u) << name;
  }
  EXPECT_EQ(entries.at("manifest.json").method, ZIP_CM_DEFLATE);
}

TEST(ZipWriter, TheLevelChangesTheDeflateOutput) {
  test::TempDir dir;
  std::string content;
  for (int i = 0; content.size() < 400000; ++i) content += "entry " + std::to_string(i * 7919 % 1000) + " ";
  std::map<int, std::uint64_t> packed;
  for (int level : {0, 1, 6, 9}) {
    const std::filesystem::path path = dir / ("level" + std::to_string(level) + ".zip");
    auto writer = Writer::create(path, {level, std::nullopt, std::nullopt});
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->add_bytes("a.txt", content));
    ASSERT_TRUE(writer->close());
    packed[level] = test::written_entries(path).at("a.txt").packed;
    auto archive = Archive::open_file(path);
    ASSERT_TRUE(archive);
    EXPECT_EQ(*archive->read_all(0), content) << level;
  }
  EXPECT_GT(packed[1], packed[6]);
  EXPECT_GE(packed[6], packed[9]);
  EXPECT_EQ(packed[0], packed[9]);  // libzip's default level
  EXPECT_FALSE(Writer::create(dir / "bad.zip", {10, std::nullopt, std::nullopt}));
}

TEST(ZipWriter, AnUnclosedArchiveLeavesTheOldFile) {
  test::TempDir dir;
  test::write_text(dir / "out.zip", "old");
  {
    auto writer = Writer::create(dir / "out.zip");
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->add_bytes("a", "b"));
  }
  EXPECT_EQ(test::read_text(dir / "out.zip"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The entries deflated ahead on worker threads are written as libzip itself
// deflates them, whatever the number of threads, a file of several hundred
// megabytes included; the work files that hold a large entry's data leave no
// name behind.
TEST(ZipWriter, AnyNumberOfThreadsWritesLibzipsOwnBytes) {
  test::TempDir dir;
  const std::filesystem::path folder = dir / "pack";
  const std::vector<std::string> names = test::write_mixed_folder(folder, {.huge = 300'000'000});
  const std::string manifest = sample(70000, 4);
  const std::time_t fixed = 1600000000;
  std::vector<test::LibzipEntry> entries{{"mods/"}};
  for (const std::string& name : names) entries.push_back({name, folder / name});
  entries.push_back({"manifest.json", {}, manifest});
  test::write_with_libzip(dir / "libzip.zip", entries, fixed);
  const std::string expected = test::read_text(dir / "libzip.zip");
  for (unsigned threads : {1u, 3u, 8u}) {
    const std::filesystem::path path = dir / ("threads-" + std::to_string(threads) + ".zip");
    SCOPED_TRACE(testing::Message() << threads << " threads");
    auto writer = Writer::create(path, {6, fixed, 0100644, threads});
    ASSERT_TRUE(writer) << writer.error().text();
    ASSERT_TRUE(writer->add_directory("mods/"));
    for (const std::string& name : names) ASSERT_TRUE(writer->add_file(name, folder / name));
    ASSERT_TRUE(writer->add_bytes("manifest.json", manifest));
    auto closed = writer->close();
    ASSERT_TRUE(closed) << closed.error().text();
    EXPECT_TRUE(test::read_text(path) == expected) << threads << " threads";
  }
  EXPECT_EQ(test::names_in(dir.path()),
            (std::set<std::string>{"libzip.zip", "pack", "threads-1.zip", "threads-3.zip", "threads-8.zip"}));
}

// Each file is read once: its tap sees every byte packed, and the produced
// entry is made only once every file before it has been read.
TEST(ZipWriter, TapsSeeTheContentBeforeTheProducedEntryIsMade) {
  test::TempDir dir;
  const std::vector<std::string> names = test::write_mixed_folder(dir / "pack");
  std::vector<std::uint64_t> seen(names.size(), 0);
  auto writer = Writer::create(dir / "out.zip", {6, std::nullopt, std::nullopt, 4});
  ASSERT_TRUE(writer);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::filesystem::path source = dir / "pack" / names[i];
    ASSERT_TRUE(writer->add_file(
        names[i],
        [source]() -> std::expected<fs::Fd, std::error_code> {
          return fs::Fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
        },
        [&seen, i](std::string_view piece) { seen[i] += piece.size(); }));
  }
  ASSERT_TRUE(writer->add_produced("index.txt", [&] {
    std::string index;
    for (std::size_t i = 0; i < names.size(); ++i) index += names[i] + " " + std::to_string(seen[i]) + "\n";
    return index;
  }));
  ASSERT_TRUE(writer->close());

  std::string expected;
  for (const std::string& name : names)
    expected += name + " " + std::to_string(std::filesystem::file_size(dir / "pack" / name)) + "\n";
  auto archive = Archive::open_file(dir / "out.zip");
  ASSERT_TRUE(archive);
  ASSERT_EQ(archive->size(), names.size() + 1);
  EXPECT_EQ(archive->entry(names.size())->name, "index.txt");
  EXPECT_EQ(*archive->read_all(names.size()), expected);
  EXPECT_EQ(*archive->read_all(5), test::read_text(dir / "pack" / names[5]));
}

// A name added again is written where it was added last, its first entry
// never read: an entry produced last stays last even when a file of its
// name came early.
TEST(ZipWriter, ANameAddedAgainIsWrittenInItsLaterPlace) {
  test::TempDir dir;
  test::write_text(dir / "early.json", "the folder's own");
  for (unsigned threads : {1u, 8u}) {
    const std::filesystem::path path = dir / ("threads-" + std::to_string(threads) + ".zip");
    auto writer = Writer::create(path, {6, std::nullopt, std::nullopt, threads});
    ASSERT_TRUE(writer);
    int opened = 0;
    ASSERT_TRUE(writer->add_bytes("a.txt", "a"));
    ASSERT_TRUE(writer->add_file("manifest.json", [&]() -> std::expected<fs::Fd, std::error_code> {
      ++opened;
      return fs::Fd(::open((dir / "early.json").c_str(), O_RDONLY | O_CLOEXEC));
    }));
    ASSERT_TRUE(writer->add_bytes("b.txt", "b"));
    ASSERT_TRUE(writer->add_produced("manifest.json", [] { return std::string("made last"); }));
    ASSERT_TRUE(writer->add_bytes("c.txt", "c"));
    ASSERT_TRUE(writer->add_bytes("c.txt", "c again"));
    ASSERT_TRUE(writer->close());
    EXPECT_EQ(opened, 0) << threads;

    auto archive = Archive::open_file(path);
    ASSERT_TRUE(archive);
    std::vector<std::string> order;
    for (std::size_t i = 0; i < archive->size(); ++i) order.push_back(archive->entry(i)->name);
    EXPECT_EQ(order, (std::vector<std::string>{"a.txt", "b.txt", "manifest.json", "c.txt"})) << threads;
    EXPECT_EQ(*archive->read_all(*archive->find("manifest.json")), "made last") << threads;
    EXPECT_EQ(*archive->read_all(*archive->find("c.txt")), "c again") << threads;
  }
}

// Which failure the close reports does not hang on the threads' timing: the
// first failing entry in the archive's order, as on one thread. Here entry 3
// fails only once entry 9 has failed.
TEST(ZipWriter, TheFirstFailingEntryInOrderIsTheOneReported) {
  test::TempDir dir;
  const std::vector<std::string> names = test::write_mixed_folder(dir / "pack");
  ASSERT_GT(names.size(), 9u);
  std::mutex mutex;
  std::condition_variable changed;
  bool later_failed = false;
  auto writer = Writer::create(dir / "out.zip", {6, std::nullopt, std::nullopt, 8});
  ASSERT_TRUE(writer);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::filesystem::path source = dir / "pack" / names[i];
    ASSERT_TRUE(writer->add_file(names[i], [&, i, source]() -> std::expected<fs::Fd, std::error_code> {
      if (i == 9) {
        std::lock_guard lock(mutex);
        later_failed = true;
        changed.notify_all();
        return std::unexpected(std::error_code(EISDIR, std::system_category()));
      }
      if (i == 3) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return later_failed; });
        return std::unexpected(std::error_code(EACCES, std::system_category()));
      }
      return fs::Fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    }));
  }
  auto closed = writer->close();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().source.value(), EACCES) << closed.error().text();
  EXPECT_EQ(closed.error().text(), "Permission denied (os error 13)");
  EXPECT_EQ(test::names_in(dir.path()), std::set<std::string>{"pack"});
}

// A target named without a folder ("rel.zip") is in the working folder, and
// so are the work files of its entries too large for memory.
TEST(ZipWriter, ABareNameKeepsTheArchiveAndItsWorkFilesInTheWorkingFolder) {
  test::TempDir dir;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto writer = Writer::create("rel.zip", {6, std::nullopt, std::nullopt, 2});
  ASSERT_TRUE(writer);
  const std::string big = test::random_bytes(5 * 1024 * 1024, 1);  // deflates past what memory holds
  ASSERT_TRUE(writer->add_bytes("big.bin", big));
  auto closed = writer->close();
  std::filesystem::current_path(previous);
  ASSERT_TRUE(closed) << closed.error().text();
  EXPECT_EQ(test::names_in(dir.path()), std::set<std::string>{"rel.zip"});
  auto archive = Archive::open_file(dir / "rel.zip");
  ASSERT_TRUE(archive);
  EXPECT_TRUE(*archive->read_all(0) == big);
}

// A large entry is deflated early as soon as a thread is done with the large
// one before it, not once the writer has written that one: with the writer
// held at the first entry and the in-order entries deflated ahead as far as
// memory allows, the second large file is read all the same, so that it does
// not deflate alone at the end.
TEST(ZipWriter, LargeEntriesFollowEachOtherWhileTheWriterWaits) {
  test::TempDir dir;
  constexpr std::size_t large = 9'000'000;  // above the size deflated early
  test::write_text(dir / "large-1.bin", test::random_bytes(large, 1));
  test::write_text(dir / "large-2.bin", test::random_bytes(large, 2));
  for (int i = 0; i < 14; ++i)  // 2 MB of deflated data each: more than the workers keep ahead
    test::write_text(dir / ("mid-" + std::to_string(i)), test::random_bytes(2'100'000, 10 + i));
  test::write_text(dir / "first.txt", "first");

  std::mutex mutex;
  std::condition_variable changed;
  bool let_go = false;
  bool second_read = false;
  auto writer = Writer::create(dir / "out.zip", {1, std::nullopt, std::nullopt, 2});
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->add_file("first.txt", [&]() -> std::expected<fs::Fd, std::error_code> {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return let_go; });
    return fs::Fd(::open((dir / "first.txt").c_str(), O_RDONLY | O_CLOEXEC));
  }));
  ASSERT_TRUE(writer->add_file("large-1.bin", dir / "large-1.bin"));
  for (int i = 0; i < 14; ++i)
    ASSERT_TRUE(writer->add_file("mid-" + std::to_string(i), dir / ("mid-" + std::to_string(i))));
  const auto open_second = [&]() -> std::expected<fs::Fd, std::error_code> {
    return fs::Fd(::open((dir / "large-2.bin").c_str(), O_RDONLY | O_CLOEXEC));
  };
  const auto seen = [&](std::string_view) {
    std::lock_guard guard(mutex);
    second_read = true;
    changed.notify_all();
  };
  ASSERT_TRUE(writer->add_file("large-2.bin", open_second, seen, large));

  auto closed = std::async(std::launch::async, [&] { return writer->close(); });
  bool read_while_waiting = false;
  {
    std::unique_lock lock(mutex);
    read_while_waiting = changed.wait_for(lock, std::chrono::seconds(60), [&] { return second_read; });
    let_go = true;
    changed.notify_all();
  }
  auto result = closed.get();
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_TRUE(read_while_waiting) << "the second large file waited for the writer";
  auto archive = Archive::open_file(dir / "out.zip");
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->size(), 17u);
}

// What the process holds stays bounded by the pieces and the start of each
// entry, not by an entry's size: one 300 MB entry that does not compress,
// on 8 threads, grows the peak resident memory by less than 64 MB. Checked
// in a child, whose peak is its own; its content comes through a pipe.
TEST(ZipWriter, ALargeEntryIsNeverHeldWholeInMemory) {
  test::TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) std::_Exit(250);
    const long before = static_cast<long>(test::status_kb("VmRSS:"));
    std::thread feeder([&] {
      // Repeated farther apart than deflate looks back: no smaller deflated.
      const std::string block = test::random_bytes(1024 * 1024, 5);
      for (int i = 0; i < 300; ++i)
        if (!fs::write_all(pipe_ends[1], block)) break;
      ::close(pipe_ends[1]);
    });
    bool ok = false;
    {
      auto writer = Writer::create(dir / "big.zip", {1, std::nullopt, std::nullopt, 8});
      ok = writer && writer->add_file("world.bin", [&]() -> std::expected<fs::Fd, std::error_code> {
        return fs::Fd(pipe_ends[0]);
      }) && writer->close();
    }
    feeder.join();
    if (!ok || std::filesystem::file_size(dir / "big.zip") < 300u * 1024 * 1024) std::_Exit(251);
    std::_Exit(
        static_cast<int>(std::min(249L, (static_cast<long>(test::status_kb("VmHWM:")) - before) / 1024)));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_LT(WEXITSTATUS(status), 250) << "the child failed to write the archive";
  RecordProperty("peak_growth_mb", WEXITSTATUS(status));
  EXPECT_LT(WEXITSTATUS(status), 64) << "MB of peak resident memory added";
}

// A source that cannot be opened or read, among many deflated at once, fails
// the close with the system's error; no archive, temporary or work file is
// left, and an old target stays as it was.
TEST(ZipWriter, ASourceThatFailsFailsTheCloseAndLeavesNothing) {
  test::TempDir dir;
  const std::vector<std::string> names = test::write_mixed_folder(dir / "pack");
  std::filesystem::create_directories(dir / "out");
  test::write_text(dir / "out" / "old.zip", "old");
  const struct {
    const char* label;
    std::size_t failing;
    std::filesystem::path opened;  // what the failing entry's opener opens
    int error;
  } cases[] = {{"refused open", 3, {}, EACCES},
               {"a folder read", 9, dir / "pack" / "mods", EISDIR},
               {"the first entry", 0, {}, EACCES},
               {"the last entry", names.size() - 1, {}, EACCES}};
  for (const auto& c : cases) {
    auto writer = Writer::create(dir / "out" / "old.zip", {6, std::nullopt, std::nullopt, 8});
    ASSERT_TRUE(writer);
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::filesystem::path source = dir / "pack" / names[i];
      if (i == c.failing) source = c.opened;
      ASSERT_TRUE(writer->add_file(names[i], [source]() -> std::expected<fs::Fd, std::error_code> {
        if (source.empty()) return std::unexpected(std::error_code(EACCES, std::system_category()));
        return fs::Fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
      }));
    }
    auto closed = writer->close();
    ASSERT_FALSE(closed) << c.label;
    EXPECT_EQ(closed.error().source.value(), c.error) << c.label;
    EXPECT_EQ(closed.error().text(), std::error_code(c.error, std::system_category()).message() +
                                         " (os error " + std::to_string(c.error) + ")")
        << c.label;
    EXPECT_EQ(test::names_in(dir / "out"), std::set<std::string>{"old.zip"}) << c.label;
    EXPECT_EQ(test::read_text(dir / "out" / "old.zip"), "old") << c.label;
  }
}

// A disk that takes no more (here the process's file size limit) fails the
// close with libzip's write error, whether a work file hits it first (a jar
// deflated past what memory holds) or the archive itself (every entry kept in
// memory); nothing is left. Checked in a child: the limit binds the whole
// process.
TEST(ZipWriter, AFullDiskFailsTheCloseAndLeavesNothing) {
  test::TempDir dir;
  const std::vector<std::string> mixed = test::write_mixed_folder(dir / "pack");
  std::vector<std::string> small;
  for (int i = 0; i < 40; ++i) {
    small.push_back("small/" + std::to_string(i) + ".jar");
    test::write_text(dir / "pack" / small.back(), test::random_bytes(60000, 100 + i));
  }
  const struct {
    const char* label;
    const std::vector<std::string>& names;
  } cases[] = {{"a work file", mixed}, {"the archive", small}};
  for (const auto& c : cases) {
    std::filesystem::create_directories(dir / "out");
    const auto check = [&] {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{1024 * 1024, 1024 * 1024};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(10);
      auto writer = Writer::create(dir / "out" / "a.zip", {6, std::nullopt, std::nullopt, 8});
      if (!writer) std::_Exit(11);
      for (const std::string& name : c.names)
        if (!writer->add_file(name, dir / "pack" / name)) std::_Exit(12);
      auto closed = writer->close();
      if (closed || closed.error().source) std::_Exit(13);
      if (closed.error().text() != "Write error: File too large") std::_Exit(14);
      std::_Exit(test::names_in(dir / "out").empty() ? 0 : 15);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(check(), testing::ExitedWithCode(0), "") << c.label;
  }
}

TEST(ZipWriter, AnArchiveWithoutEntriesIsItsEndRecordAlone) {
  test::TempDir dir;
  test::write_text(dir / "out.zip", "old");
  auto writer = Writer::create(dir / "out.zip");
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->close());
  EXPECT_EQ(test::read_text(dir / "out.zip"), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  EXPECT_EQ(test::names_in(dir.path()), std::set<std::string>{"out.zip"});
}

// The names of the files the process `child` holds open in `folder`, as
// the system shows them ("#123 (deleted)" for a file without a name).
std::vector<std::string> open_in(pid_t child, const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd")) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.parent_path() == folder) names.push_back(target.filename().string());
  }
  return names;
}

// The archive has no name until it is whole: a process ended while its
// entries are deflated and written leaves nothing in the target's folder,
// neither the archive nor a work file. Killed when the writer reaches an
// entry made on the spot, halfway through; and while an entry read from a
// pipe is being deflated, past what memory holds, into its work file.
TEST(ZipWriter, AProcessEndedWhileWritingLeavesNothing) {
  std::signal(SIGPIPE, SIG_IGN);  // a child that ended early fails the write instead
  test::TempDir dir;
  const std::vector<std::string> names = test::write_mixed_folder(dir / "pack");
  for (const bool from_pipe : {false, true}) {
    SCOPED_TRACE(from_pipe ? "a work file in flight" : "halfway");
    std::filesystem::create_directories(dir / "out");
    int ready[2];
    int content[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(content), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(content[1]);
      auto writer = Writer::create(dir / "out" / "a.zip", {6, std::nullopt, std::nullopt, 8});
      if (!writer) std::_Exit(1);
      if (from_pipe) {
        if (!writer->add_file("big.bin",
                              [&]() -> std::expected<fs::Fd, std::error_code> { return fs::Fd(content[0]); }))
          std::_Exit(2);
      } else {
        for (std::size_t i = 0; i < names.size(); ++i) {
          if (i == 8 && !writer->add_produced("halfway.txt", [&] {
                (void)!::write(ready[1], "x", 1);
                ::pause();
                return std::string();
              }))
            std::_Exit(2);
          if (!writer->add_file(names[i], dir / "pack" / names[i])) std::_Exit(3);
        }
      }
      (void)writer->close();
      std::_Exit(4);
    }
    ::close(ready[1]);
    ::close(content[0]);
    if (from_pipe) {
      // Once the pipe has taken it all, the child has deflated more than 2 MB of it.
      ASSERT_TRUE(fs::write_all(content[1], test::random_bytes(4 * 1024 * 1024, 3)));
      EXPECT_EQ(open_in(child, dir / "out").size(), 2u) << "the archive and the entry's work file";
    } else {
      char byte = 0;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    }
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::close(content[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(test::names_in(dir / "out").empty());
  }
}

}  // namespace
}  // namespace velmora::zip
