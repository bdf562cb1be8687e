#include "modpacks/sharing/archive.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <ctime>
#include <set>

#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::sharing {
namespace {

using test::TempDir;

const char* const minimal_manifest = R"({"entries": []})";

TEST(VelmoraArchive, RoundTripPutsManifestLastWithDeflatedEntries) {
  TempDir dir;
  test::write_text(dir / "pack/a/b.txt", "bee");
  test::write_text(dir / "pack/c.txt", std::string(5000, 'c'));
  // A source file's own time and mode are not what the entry carries.
  std::filesystem::last_write_time(
      dir / "pack/a/b.txt", std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  std::filesystem::permissions(dir / "pack/c.txt", std::filesystem::perms::owner_all);
  VelmoraManifest manifest;
  manifest.entries = {{"a/b.txt", "1", "override"}, {"c.txt", "2", "item", "id"}};
  ASSERT_TRUE(write_velmora_archive(dir / "modpack.zip",
                                    {{"a/b.txt", dir / "pack/a/b.txt"}, {"c.txt", dir / "pack/c.txt"}},
                                    manifest_text(manifest)));

  auto raw = zip::Archive::open_file(dir / "modpack.zip");
  ASSERT_TRUE(raw);
  const auto listed = raw->entries();
  ASSERT_TRUE(listed);
  std::vector<std::string> order;
  for (const auto& entry : *listed) order.push_back(entry.name);
  EXPECT_EQ(order, (std::vector<std::string>{"a/b.txt", "c.txt", "manifest.json"}));
  const auto facts = test::written_entries(dir / "modpack.zip");
  for (const auto& [name, entry] : facts) {
    EXPECT_EQ(entry.method, ZIP_CM_DEFLATE) << name;
    EXPECT_EQ(entry.mode, 0100644u) << name;
    EXPECT_EQ(entry.mtime, facts.at("manifest.json").mtime) << name;
  }

  auto archive = VelmoraArchive::open(dir / "modpack.zip");
  ASSERT_TRUE(archive) << archive.error().text();
  EXPECT_EQ(archive->manifest(), manifest);
  EXPECT_EQ(archive->file_names(), (std::vector<std::string>{"a/b.txt", "c.txt"}));
  EXPECT_EQ(archive->read("c.txt"), std::string(5000, 'c'));
  ASSERT_TRUE(archive->extract("a/b.txt", dir / "out.txt"));
  EXPECT_EQ(test::read_text(dir / "out.txt"), "bee");
}

TEST(VelmoraArchive, MissingSourceFileIsADiskError) {
  TempDir dir;
  auto written =
      write_velmora_archive(dir / "modpack.zip", {{"gone.txt", dir / "gone.txt"}}, minimal_manifest);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, VelmoraError::Kind::Disk);
  EXPECT_FALSE(std::filesystem::exists(dir / "modpack.zip"));
}

TEST(VelmoraArchive, ReaderFileMapRules) {
  TempDir dir;
  test::write_zip(
      dir / "a.zip",
      {{"config/", ""},
       {"config\\", ""},
       {"dup.txt", "first"},
       {"config/manifest.json", "nested"},
       {"Manifest.json", "capital"},
       {"dup.txt", "second", 0},
       {"manifest.json", "{\"entries\": [{\"path\": \"x\", \"sha256\": \"1\", \"kind\": \"item\"}]}"}});
  auto archive = VelmoraArchive::open(dir / "a.zip");
  ASSERT_TRUE(archive) << archive.error().text();
  EXPECT_EQ(archive->file_names(),
            (std::vector<std::string>{"Manifest.json", "config/manifest.json", "dup.txt"}));
  EXPECT_EQ(archive->read("dup.txt"), "second");
  EXPECT_EQ(archive->manifest().entries.at(0).path, "x");
}

TEST(VelmoraArchive, LastRootManifestWinsAndNeitherIsAFile) {
  TempDir dir;
  test::write_zip(dir / "a.zip", {{"manifest.json", "folder's own file, not JSON"},
                                  {"manifest.json", R"({"manifest_version": 3, "entries": []})"}});
  auto archive = VelmoraArchive::open(dir / "a.zip");
  ASSERT_TRUE(archive) << archive.error().text();
  EXPECT_EQ(archive->manifest().manifest_version, 3u);
  EXPECT_TRUE(archive->file_names().empty());
}

TEST(VelmoraArchive, ReaderFailures) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    const char* text_start;
  };
  const Case cases[] = {
      {"html page", "<html>Not Found</html>", "archive Velmora invalide: archive illisible: "},
      {"empty body", "", "archive Velmora invalide: archive illisible: "},
      {"empty zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'),
       "archive Velmora invalide: manifest.json manquant dans l'archive"},
      {"no manifest", test::build_zip({{"a.txt", "a"}}),
       "archive Velmora invalide: manifest.json manquant dans l'archive"},
      {"bad manifest", test::build_zip({{"manifest.json", R"({"manifest_version": -1, "entries": []})"}}),
       "archive Velmora invalide: manifeste invalide: "},
  };
  for (const Case& c : cases) {
    const auto path = dir / (std::string(c.name) + ".zip");
    test::write_text(path, c.bytes);
    auto archive = VelmoraArchive::open(path);
    ASSERT_FALSE(archive) << c.name;
    EXPECT_TRUE(archive.error().text().starts_with(c.text_start)) << c.name << ": " << archive.error().text();
  }
}

}  // namespace
}  // namespace velmora::sharing
