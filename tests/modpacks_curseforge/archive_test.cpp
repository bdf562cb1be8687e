/*
 * Checks how the bytes of a CurseForge export become a parsed manifest and a list of override
 * files. Most cases build a small zip in memory, pass it to read_curseforge_archive and compare
 * the override paths, the manifest fields or the start of the error text. Override contents are
 * read afterwards, through the archive object returned beside the list. The last test does the
 * same with an export stored among the fixtures.
 */
#include "modpacks/curseforge/archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/zip_builder.h"

namespace velmora::modpacks {
namespace {

using test::ZipEntry;

// Both arguments are pasted into the JSON unescaped: overrides must hold no quotes or backslashes,
// and files must itself be the text of a JSON array.
std::string manifest_with(const std::string& overrides, const std::string& files = "[]") {
  return R"({"minecraft": {"version": "1.20.1", "modLoaders": [{"id": "forge-47.2.0", "primary": true}]},
      "name": "Pack", "version": "1.0", "overrides": ")" +
         overrides + R"(", "files": )" + files + "}";
}

// The modpack folder the overrides would go to.
const std::filesystem::path folder = "modpacks/pack";

std::vector<std::string> paths_of(const CurseForgeArchive& read) {
  std::vector<std::string> paths;
  for (const MrpackOverride& o : read.overrides) paths.push_back(o.path);
  return paths;
}

TEST(CurseForgeArchive, OverridesComeFromTheNamedFolderInArchiveOrder) {
  struct Case {
    std::string overrides;
    std::vector<std::string> paths;
  };
  // Directory entries yield no override, with either kind of slash at their end. "Overrides/x.txt"
  // shows that the folder name is matched by case, and the "../" entry is dropped even when its
  // folder is the named one.
  const std::vector<ZipEntry> entries{
      {"overrides/", ""},
      {"overrides/config/a.toml", "a"},
      {"Overrides/x.txt", "x"},
      {"custom/c.txt", "c"},
      {"overrides/options.txt", "o"},
      {"overrides/../escape.txt", "e"},
      {"overrides//etc/passwd", "p"},
      {"overrides/dir\\", ""},
  };
  // The prefix is the manifest's name plus "/". For "overrides", the entry "overrides//etc/passwd"
  // would leave "/etc/passwd", an absolute path, so it is left out; for "overrides/" the prefix
  // becomes "overrides//" and the same entry leaves the relative "etc/passwd".
  const std::vector<Case> cases{
      {"overrides", {"config/a.toml", "options.txt"}},
      {"custom", {"c.txt"}},
      {"overrides/", {"etc/passwd"}},  // the doubled "/" is the prefix itself
  };
  for (const Case& c : cases) {
    std::vector<ZipEntry> archive = entries;
    archive.insert(archive.begin(), ZipEntry{"manifest.json", manifest_with(c.overrides)});
    auto read = read_curseforge_archive(test::build_zip(archive), folder);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(paths_of(*read), c.paths) << c.overrides;
  }
  auto read = read_curseforge_archive(
      test::build_zip({{"manifest.json", manifest_with("overrides")}, {"overrides/options.txt", "o=1"}}),
      folder);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->overrides.size(), 1u);
  EXPECT_EQ(read->overrides[0].path, "options.txt");
  // The path has lost its prefix, but the entry still locates the data under its full name in the
  // archive.
  EXPECT_EQ(read->archive.read_all(read->overrides[0].entry), "o=1");
}

TEST(CurseForgeArchive, TheManifestIsReadWithItsFiles) {
  auto read = read_curseforge_archive(
      test::build_zip(
          {{"manifest.json",
            manifest_with("overrides", R"([{"projectID": 306, "fileID": 7, "required": false}])")}}),
      folder);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->manifest.name, "Pack");
  ASSERT_EQ(read->manifest.files.size(), 1u);
  EXPECT_EQ(read->manifest.files[0].project_id, 306u);
  // The manifest names an overrides folder that the archive does not contain; that gives an empty
  // list, not an error.
  EXPECT_TRUE(read->overrides.empty());
}

TEST(CurseForgeArchive, FailuresStopTheReading) {
  struct Case {
    std::string bytes;
    std::string text_start;
  };
  // A manifest inside a subfolder counts as missing, and a projectID given as a string is refused,
  // not converted. Only the start of each text is compared, because the rest is detail from the
  // zip or JSON reader.
  const std::vector<Case> cases{
      {"not a zip", "fichier .mrpack invalide: archive illisible: "},
      {test::build_zip({{"pack/manifest.json", manifest_with("overrides")}}),
       "fichier .mrpack invalide: manifest.json manquant"},
      {test::build_zip({{"manifest.json", R"({"minecraft": {"version": "1", "modLoaders": []}, "name": "P",
           "version": "1", "files": []})"}}),
       "fichier .mrpack invalide: manifest invalide: "},
      {test::build_zip(
           {{"manifest.json", manifest_with("overrides", R"([{"projectID": "1", "fileID": 2}])")}}),
       "fichier .mrpack invalide: manifest invalide: "},
  };
  for (const Case& c : cases) {
    auto read = read_curseforge_archive(c.bytes, folder);
    ASSERT_FALSE(read) << c.text_start;
    EXPECT_TRUE(read.error().text().starts_with(c.text_start)) << read.error().text();
  }
}

TEST(CurseForgeArchive, TheRealExportReads) {
  // Binary mode keeps the zip bytes free of newline translation. If the file cannot be opened, the
  // reader gets an empty string and the check on the result fails.
  std::ifstream in(std::filesystem::path(VELMORA_FIXTURES_DIR) / "modpacks/curseforge" /
                       "the-client-mods-1.18.1-2.0.0.cf-export.zip",
                   std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  auto read = read_curseforge_archive(bytes.str(), folder);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->manifest.minecraft.version, "1.18.1");
  EXPECT_FALSE(read->manifest.files.empty());
}

}  // namespace
}  // namespace velmora::modpacks
