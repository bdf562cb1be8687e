/*
 * Pins down how strictly CurseForge JSON is decoded into records: which fields may be absent,
 * which number forms are accepted and what makes a whole document fail. Inline JSON covers the
 * edge cases, while fixture files hold real manifests and a real file reply. Each test passes text
 * to json::decode and looks at either the record or the failure; sha1_of then picks the hash out
 * of a decoded file record.
 */
#include "modpacks/curseforge/records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::modpacks {
namespace {

// VELMORA_FIXTURES_DIR must be defined by the build. A missing fixture reads as empty text, which
// is not JSON, so it appears as a decode failure in the calling test.
std::string fixture(const std::string& relative) {
  std::ifstream in(std::filesystem::path(VELMORA_FIXTURES_DIR) / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Holds keys the test never reads back, such as manifestType, author and required, to show that
// extra keys do not make decoding fail.
constexpr const char* manifest = R"({"minecraft": {"version": "1.20.1", "modLoaders": [
    {"id": "forge-47.2.0", "primary": true}]}, "manifestType": "minecraftModpack", "name": "Pack",
    "version": "1.0", "author": "a", "overrides": "overrides",
    "files": [{"projectID": 306, "fileID": 1234, "required": false}]})";

TEST(CurseForgeRecords, ManifestReadsItsFieldsAndSkipsTheRest) {
  auto read = json::decode<CurseForgeManifest>(manifest);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->minecraft.version, "1.20.1");
  ASSERT_EQ(read->minecraft.mod_loaders.size(), 1u);
  EXPECT_EQ(read->minecraft.mod_loaders[0].id, "forge-47.2.0");
  EXPECT_TRUE(read->minecraft.mod_loaders[0].primary);
  EXPECT_EQ(read->name, "Pack");
  EXPECT_EQ(read->version, "1.0");
  EXPECT_EQ(read->overrides, "overrides");
  ASSERT_EQ(read->files.size(), 1u);
  EXPECT_EQ(read->files[0].project_id, 306u);
  EXPECT_EQ(read->files[0].file_id, 1234u);
}

TEST(CurseForgeRecords, BrokenManifestsFailWhole) {
  // Each text departs from a valid manifest in one way. In order: overrides missing; projectID as
  // a string, negative, then fractional; primary as a string; a repeated name key; a null name;
  // and a byte order mark before otherwise valid JSON.
  const std::vector<std::string> broken{
      R"({"minecraft": {"version": "1", "modLoaders": []}, "name": "P", "version": "1", "files": []})",
      R"({"minecraft": {"version": "1", "modLoaders": []}, "name": "P", "version": "1", "overrides": "o",
          "files": [{"projectID": "306", "fileID": 1}]})",
      R"({"minecraft": {"version": "1", "modLoaders": []}, "name": "P", "version": "1", "overrides": "o",
          "files": [{"projectID": -3, "fileID": 1}]})",
      R"({"minecraft": {"version": "1", "modLoaders": []}, "name": "P", "version": "1", "overrides": "o",
          "files": [{"projectID": 3.5, "fileID": 1}]})",
      R"({"minecraft": {"version": "1", "modLoaders": [{"id": "forge", "primary": "true"}]}, "name": "P",
          "version": "1", "overrides": "o", "files": []})",
      R"({"minecraft": {"version": "1", "modLoaders": []}, "name": "P", "name": "Q", "version": "1",
          "overrides": "o", "files": []})",
      R"({"minecraft": {"version": "1", "modLoaders": []}, "name": null, "version": "1", "overrides": "o",
          "files": []})",
      "\xEF\xBB\xBF"
      R"({"minecraft": {"version": "1", "modLoaders": []}, "name": "P", "version": "1",
          "overrides": "o", "files": []})",
  };
  for (const std::string& text : broken) EXPECT_FALSE(json::decode<CurseForgeManifest>(text)) << text;
}

TEST(CurseForgeRecords, TheRealManifestsRead) {
  for (const char* name : {"atm10-neoforge.manifest.json", "nomi-ceu-forge.manifest.json",
                           "the-client-mods-fabric.manifest.json"}) {
    // These manifests come from different packs and loaders, so only a field they must share is
    // checked after decoding.
    auto read = json::decode<CurseForgeManifest>(fixture(std::string("modpacks/curseforge/") + name));
    ASSERT_TRUE(read) << name << ": " << read.error().text();
    EXPECT_FALSE(read->minecraft.version.empty()) << name;
  }
}

TEST(CurseForgeRecords, TheRealFileReplyGivesItsNameUrlAndSha1) {
  // The fixture holds just the inner object, so the data envelope that CurseForgeFileResponse
  // expects is added around it.
  auto read = json::decode<CurseForgeFileResponse>(
      "{\"data\": " + fixture("api/curseforge/mods-32274-file-8325605.data.json") + "}");
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->data.file_name, "journeymap-neoforge-1.21.11-6.0.0.jar");
  EXPECT_EQ(read->data.display_name, "journeymap-1.21.11-6.0.0+neoforge");
  EXPECT_EQ(read->data.download_url,
            "https://edge.forgecdn.net/files/8325/605/journeymap-neoforge-1.21.11-6.0.0.jar");
  EXPECT_EQ(sha1_of(read->data), "cdeeceb74a9a3dc0183b8af2951568d337c7ee08");
}

TEST(CurseForgeRecords, FileDownloadUrlAndHashes) {
  struct Case {
    std::string body;
    std::optional<std::string> url;
    std::optional<std::string> sha1;
  };
  // A null and an absent downloadUrl both give no value, but an empty string stays a present,
  // empty value, so callers can tell them apart. In the last case the algo 2 entry is passed over,
  // although it comes first, and the algo 1 value "ABCDEF" comes back in lower case as "abcdef".
  const std::vector<Case> cases{
      {R"({"fileName": "a.jar", "displayName": "A", "downloadUrl": null})", std::nullopt, std::nullopt},
      {R"({"fileName": "a.jar", "displayName": "A"})", std::nullopt, std::nullopt},
      {R"({"fileName": "a.jar", "displayName": "A", "downloadUrl": ""})", "", std::nullopt},
      {R"({"fileName": "a.jar", "displayName": "A", "downloadUrl": "u",
           "hashes": [{"value": "m", "algo": 2}, {"value": "ABCDEF", "algo": 1}]})",
       "u", "abcdef"},
  };
  for (const Case& c : cases) {
    auto read = json::decode<CurseForgeFileData>(c.body);
    ASSERT_TRUE(read) << c.body << ": " << read.error().text();
    EXPECT_EQ(read->download_url, c.url) << c.body;
    EXPECT_EQ(sha1_of(*read), c.sha1) << c.body;
  }
  // displayName is required, unlike downloadUrl and hashes, so leaving it out fails the record.
  EXPECT_FALSE(json::decode<CurseForgeFileData>(R"({"fileName": "a.jar", "downloadUrl": "u"})"));
}

TEST(CurseForgeRecords, SearchHitLogoAndCountRules) {
  // The id is the largest unsigned 64-bit value, and the missing logo shows that the field is
  // optional.
  EXPECT_TRUE(json::decode<CurseForgeSearchHit>(
      R"({"id": 18446744073709551615, "name": "n", "summary": "s", "authors": [], "downloadCount": 0})"));
  // Counts must be written as plain integers: 1e3 is refused even though its value is whole. The
  // third id is 2^64 and overflows. A logo may be left out, but one that is present must be
  // complete, and so must each author.
  const std::vector<std::string> broken{
      R"({"id": 1, "name": "n", "summary": "s", "authors": [], "downloadCount": 12.5})",
      R"({"id": 1, "name": "n", "summary": "s", "authors": [], "downloadCount": 1e3})",
      R"({"id": 18446744073709551616, "name": "n", "summary": "s", "authors": [], "downloadCount": 1})",
      R"({"id": 1, "name": "n", "summary": "s", "logo": {}, "authors": [], "downloadCount": 1})",
      R"({"id": 1, "name": "n", "summary": "s", "authors": [{}], "downloadCount": 1})",
  };
  for (const std::string& text : broken) EXPECT_FALSE(json::decode<CurseForgeSearchHit>(text)) << text;
}

}  // namespace
}  // namespace velmora::modpacks
