/*
 * Builds small ZIP archives in memory and follows them through the three stages of reading a
 * modpack: opening the bytes, reading the index with the list of overrides, and writing overrides
 * to disk. Each stage has its own failures: unreadable bytes fail on opening, a missing or invalid
 * index and overlong paths fail on reading, and damaged override data shows only on writing. The
 * override list holds positions in the archive, so the opened archive is still needed when the
 * files are written.
 */
#include "modpacks/mrpack/archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::modpacks {
namespace {

using test::ZipEntry;

// Both keys are required, which makes this the smallest index that reads.
constexpr const char* empty_index = R"({"files": [], "dependencies": {}})";

// Runs the opening and reading stages together and passes on the error of whichever fails. The
// folder is only a name for the path-length check; nothing is written.
std::expected<MrpackContents, ModpackError> read(const std::vector<ZipEntry>& entries) {
  auto archive = open_mrpack_bytes(test::build_zip(entries));
  if (!archive) return std::unexpected(archive.error());
  return read_mrpack_archive(*archive, "modpacks/pack");
}

// Gives an empty string if reading unexpectedly succeeds, so the caller's comparison fails as well
// instead of touching an error that is not there.
std::string failure_text(const std::vector<ZipEntry>& entries) {
  auto contents = read(entries);
  EXPECT_FALSE(contents);
  return contents ? std::string() : contents.error().text();
}

// The "overrides/" prefix is matched exactly, including case, and removed once, so
// "overrides/overrides/b.txt" becomes "overrides/b.txt". A backslash counts as a separator, which
// makes "overrides/config\" a folder entry and "overrides/..\x" a climb out. Folder entries and
// names that climb, are absolute or carry a drive are dropped silently: the read still succeeds.
TEST(MrpackArchive, OverrideNames) {
  struct Case {
    std::string name;
    std::optional<std::string> path;  // none: the entry gives nothing
  };
  const std::vector<Case> cases{
      {"overrides/config/a.toml", "config/a.toml"},
      {"overrides/options.txt", "options.txt"},
      {"overrides/overrides/b.txt", "overrides/b.txt"},
      {"overrides/", std::nullopt},
      {"overrides/config/", std::nullopt},
      {"overrides/config\\", std::nullopt},
      {"client-overrides/x.txt", std::nullopt},
      {"server-overrides/x.txt", std::nullopt},
      {"Overrides/x.txt", std::nullopt},
      {"overridesx/y", std::nullopt},
      {"readme.txt", std::nullopt},
      {"overrides/../x", std::nullopt},
      {"overrides/config/../../x", std::nullopt},
      {"overrides/..\\x", std::nullopt},
      {"overrides//etc/passwd", std::nullopt},
      {"overrides/C:/x.txt", std::nullopt},
  };
  for (const Case& c : cases) {
    auto contents = read({{"modrinth.index.json", empty_index}, {c.name, "content"}});
    ASSERT_TRUE(contents) << c.name << ": " << contents.error().text();
    if (!c.path) {
      EXPECT_TRUE(contents->overrides.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(contents->overrides.size(), 1u) << c.name;
    // The 1 is the entry's position in the archive, counted from zero: the index is entry 0 and
    // the override follows it.
    EXPECT_EQ(contents->overrides[0], (MrpackOverride{1, *c.path}));
  }
}

TEST(MrpackArchive, OverridesKeepArchiveOrderAndStreamOut) {
  test::TempDir dir;
  auto archive = open_mrpack_bytes(test::build_zip({{"overrides/b.txt", "B", 0},
                                                    {"modrinth.index.json", empty_index},
                                                    {"overrides/a.txt", std::string(300000, 'a'), 12}}));
  ASSERT_TRUE(archive);
  auto contents = read_mrpack_archive(*archive, "modpacks/pack");
  ASSERT_TRUE(contents) << contents.error().text();
  // The index lies between the two overrides and b comes before a, so neither sorting nor assuming
  // that the index comes first would pass.
  ASSERT_EQ(contents->overrides.size(), 2u);
  EXPECT_EQ(contents->overrides[0].path, "b.txt");
  EXPECT_EQ(contents->overrides[1].path, "a.txt");
  // The second override is written before the first, so writing must not depend on going through
  // the archive in order.
  ASSERT_TRUE(write_override(*archive, contents->overrides[1], dir / "a.txt"));
  EXPECT_EQ(test::read_text(dir / "a.txt"), std::string(300000, 'a'));
  // The old content is longer than the new, so a write that did not cut the file first would leave
  // "Bld".
  test::write_text(dir / "b.txt", "old");
  ASSERT_TRUE(write_override(*archive, contents->overrides[0], dir / "b.txt"));
  EXPECT_EQ(test::read_text(dir / "b.txt"), "B");
}

TEST(MrpackArchive, ADamagedOverrideIsADiskErrorAndLeavesNoFile) {
  test::TempDir dir;
  std::string bytes =
      test::build_zip({{"modrinth.index.json", empty_index}, {"overrides/a.txt", "hello world", 0}});
  bytes[test::entry_data_offset(bytes, "overrides/a.txt")] ^= 0x5A;  // the CRC no longer matches
  auto archive = open_mrpack_bytes(bytes);
  ASSERT_TRUE(archive);
  // Succeeds although the override is damaged, because this stage does not check override
  // contents.
  auto contents = read_mrpack_archive(*archive, "modpacks/pack");
  ASSERT_TRUE(contents);
  auto written = write_override(*archive, contents->overrides.at(0), dir / "a.txt");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, ModpackError::Kind::disk);
  // The folder must be completely empty, so a temporary file left behind would fail the test just
  // as a partial a.txt would.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(MrpackArchive, OverridesAreNeverWrittenThroughALinkInTheModpackFolder) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "outside");
  auto folder = ModpackFolder::make(dir / "data", "pack");
  ASSERT_TRUE(folder);
  // The modpack folder has to exist before the link can be placed inside it, hence the call to
  // make first.
  std::filesystem::create_directory_symlink(dir / "outside", dir / "data" / "modpacks" / "pack" / "config");
  auto archive = open_mrpack_bytes(test::build_zip({{"modrinth.index.json", empty_index},
                                                    {"overrides/options.txt", "fov"},
                                                    {"overrides/config/a.toml", "a=1"}}));
  ASSERT_TRUE(archive);
  auto contents = read_mrpack_archive(*archive, "modpacks/pack");
  ASSERT_TRUE(contents);
  // Overrides are written in list order and the first failure stops the run without undoing
  // earlier files: options.txt stays in place, while config/a.toml is refused and the link's
  // target remains empty.
  auto written = write_overrides(*archive, contents->overrides, *folder);
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().text().starts_with("erreur disque: ")) << written.error().text();
  EXPECT_EQ(test::read_text(dir / "data" / "modpacks" / "pack" / "options.txt"), "fov");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "outside"));
}

// A relative name of exactly `size` bytes, one folder per "d/".
std::string name_of_size(std::size_t size) {
  std::string name;
  while (name.size() + 3 <= size) name += "d/";
  // The loop leaves one or two bytes over, so the name ends in a file and not in "/". Size 4081
  // gives 2040 folders and one "f", size 4082 the same folders and two.
  return name + std::string(size - name.size(), 'f');
}

// An override or an index path whose full path below the modpack folder
// would reach PATH_MAX is refused as the archive is read, before anything is
// written (an override 8,000 folders deep installed, and every later start
// then walked its tree until it ran out of memory); one that fits is read.
// So is a step past NAME_MAX, which no folder can hold (the import failed with
// "File name too long" once writing had begun).
TEST(MrpackArchive, PathsThatWouldNotFitBelowTheFolderAreRefused) {
  // The largest name that fits is 4081 bytes: 13 + 1 + 4081 = 4095, which leaves one byte of the
  // 4096 for the terminating zero. At 4082 the path reaches 4096 and is refused.
  const std::filesystem::path folder = "modpacks/pack";  // 13 bytes, and a "/" before the name
  const std::string deep = name_of_size(16001);
  const auto index_with = [](const std::string& path) {
    return R"({"files": [{"path": ")" + path + R"(", "downloads": []}], "dependencies": {}})";
  };
  // The message quotes the entry's full name, "overrides/" included, though that prefix does not
  // count towards the length.
  const std::string refused =
      "fichier .mrpack invalide: chemin trop long une fois placé (4096 octets au moins): \"";
  // Here the message quotes just the step that is too long, so it starts with "sss" and not with
  // "overrides/config/".
  const std::string long_step = "fichier .mrpack invalide: nom trop long (255 octets au plus): \"";
  const std::string step_255(255, 's');
  const std::string step_256(256, 's');
  const struct {
    const char* label;
    std::vector<ZipEntry> entries;
    std::string failure;  // the text's start; empty when it is read
  } cases[] = {
      {"deep_override",
       {{"modrinth.index.json", empty_index}, {"overrides/" + deep, "x"}},
       refused + "overrides/d/d/"},
      {"override_a_byte_too_long",
       {{"modrinth.index.json", empty_index}, {"overrides/" + name_of_size(4082), "x"}},
       refused + "overrides/d/"},
      {"override_that_fits",
       {{"modrinth.index.json", empty_index}, {"overrides/" + name_of_size(4081), "x"}},
       ""},
      {"override_step_of_255_bytes",
       {{"modrinth.index.json", empty_index}, {"overrides/config/" + step_255 + "/a.toml", "x"}},
       ""},
      {"override_step_of_256_bytes",
       {{"modrinth.index.json", empty_index}, {"overrides/config/" + step_256 + "/a.toml", "x"}},
       long_step + "sss"},
      {"override_file_of_256_bytes",
       {{"modrinth.index.json", empty_index}, {"overrides/config/" + step_256, "x"}},
       long_step + "sss"},
      {"deep_index_path", {{"modrinth.index.json", index_with(deep)}}, refused + "d/d/"},
      {"index_path_step_of_256_bytes",
       {{"modrinth.index.json", index_with("mods/" + step_256)}},
       long_step + "sss"},
      {"index_path_step_of_255_bytes", {{"modrinth.index.json", index_with("mods/" + step_255)}}, ""},
      {"index_path_that_fits", {{"modrinth.index.json", index_with(name_of_size(4081))}}, ""},
  };
  for (const auto& c : cases) {
    auto archive = open_mrpack_bytes(test::build_zip(c.entries));
    ASSERT_TRUE(archive) << c.label;
    auto contents = read_mrpack_archive(*archive, folder);
    if (c.failure.empty()) {
      EXPECT_TRUE(contents) << c.label << ": " << contents.error().text();
      continue;
    }
    ASSERT_FALSE(contents) << c.label;
    EXPECT_TRUE(contents.error().text().starts_with(c.failure)) << c.label << ": " << contents.error().text();
    // The quoted name must be shortened, since the deep one alone has 16001 bytes.
    EXPECT_LT(contents.error().text().size(), 200u) << c.label;
  }
}

// The index is looked up by its exact name at the root of the archive, so one in a subfolder or
// with a capital letter counts as missing.
TEST(MrpackArchive, MissingIndex) {
  for (const std::vector<ZipEntry>& entries : std::vector<std::vector<ZipEntry>>{
           {{"overrides/a.txt", "x"}},
           {{"pack/modrinth.index.json", empty_index}},
           {{"Modrinth.index.json", empty_index}},
       })
    EXPECT_EQ(failure_text(entries), "fichier .mrpack invalide: modrinth.index.json manquant");
}

TEST(MrpackArchive, AnIndexThatIsNotOneValidDocument) {
  // The cases are a byte order mark before the document, a broken UTF-8 sequence (0xC3 needs a
  // continuation byte and 0x28 is not one), an extra brace after the end, plain text, and a
  // missing "dependencies" key. The second literal is cut in pieces because escapes are not
  // processed inside a raw string.
  const std::vector<std::string> bad{
      "\xEF\xBB\xBF" + std::string(empty_index),
      R"({"files": [], "dependencies": {"minecraft": "1.20)"
      "\xC3\x28"
      R"("}})",
      std::string(empty_index) + "\n}",
      "not json",
      R"({"files": []})",
  };
  for (const std::string& text : bad) {
    const std::string error = failure_text({{"modrinth.index.json", text}});
    EXPECT_EQ(error.rfind("fichier .mrpack invalide: index invalide: ", 0), 0u) << error;
    // Something must follow the prefix, so the parser's own reason cannot get lost.
    EXPECT_GT(error.size(), std::string("fichier .mrpack invalide: index invalide: ").size()) << error;
  }
}

TEST(MrpackArchive, ADamagedIndexIsADiskError) {
  std::string bytes = test::build_zip({{"modrinth.index.json", std::string(empty_index), 0}});
  // Changes a single bit. The failure must be of the disk kind, which keeps damaged archive data
  // apart from an index that was read correctly but is badly written.
  bytes[test::entry_data_offset(bytes, "modrinth.index.json") + 3] ^= 0x01;
  auto archive = open_mrpack_bytes(bytes);
  ASSERT_TRUE(archive);
  auto contents = read_mrpack_archive(*archive, "modpacks/pack");
  ASSERT_FALSE(contents);
  EXPECT_EQ(contents.error().kind, ModpackError::Kind::disk);
}

TEST(MrpackArchive, BytesThatAreNoArchive) {
  auto archive = open_mrpack_bytes("<html><body>404 Not Found</body></html>");
  ASSERT_FALSE(archive);
  EXPECT_EQ(archive.error().text().rfind("fichier .mrpack invalide: archive illisible: ", 0), 0u);
}

TEST(MrpackArchive, TheRealIndexesReadFromAnArchive) {
  const std::string text = test::read_text(
      test::fixture("modpacks/modrinth/survival-not-guaranteed-neoforge.modrinth.index.json"));
  auto contents = read({{"modrinth.index.json", text, 93}});
  ASSERT_TRUE(contents) << contents.error().text();
  EXPECT_TRUE(contents->index.dependencies.contains("neoforge"));
}

}  // namespace
}  // namespace velmora::modpacks
