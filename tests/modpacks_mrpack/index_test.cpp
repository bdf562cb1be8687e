/*
 * Checks which modrinth.index.json texts are accepted and what the parsed index then holds. Four
 * stored indexes show that complete packs read, a table of small texts marks the border between
 * valid and invalid, and the last test compares single fields. The parser is strict about required
 * keys, types and encoding but skips keys it does not know.
 */
#include "modpacks/mrpack/index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace velmora::modpacks {
namespace {

// Puts the given text unchanged into the "files" array, so a case can supply a malformed file
// object while the rest of the index stays valid.
std::string index_with_file(const std::string& file) {
  return R"({"formatVersion": 1, "dependencies": {"minecraft": "1.20.1"}, "files": [)" + file + "]}";
}

TEST(MrpackIndex, TheRealIndexesRead) {
  for (const char* name : {"128mbpack-fabric", "felix-qol-fabric", "survival-not-guaranteed-neoforge",
                           "the-client-mods-quilt"}) {
    auto index = parse_mrpack_index(
        test::read_text(test::fixture(std::string("modpacks/modrinth/") + name + ".modrinth.index.json")));
    ASSERT_TRUE(index) << name << ": " << index.error().text();
    EXPECT_FALSE(index->files.empty()) << name;
    EXPECT_TRUE(index->dependencies.contains("minecraft")) << name;
    for (const MrpackFile& file : index->files) {
      // This holds for the stored packs and is not a rule of the parser: the table below accepts
      // files with no hashes and with an empty download list.
      EXPECT_TRUE(file.sha1() || file.sha512()) << name << " " << file.path;
      EXPECT_FALSE(file.downloads.empty()) << name << " " << file.path;
    }
  }
}

TEST(MrpackIndex, WhatReadsAndWhatFails) {
  struct Case {
    std::string text;
    bool reads;
  };
  // "files" and "dependencies" are required at the top, "path" and "downloads" in each file. "env"
  // and "hashes" may be absent or null, but an "env" object needs "client". A number under
  // "sha256" does no harm because that key is skipped, while the same number under "sha1" fails. A
  // repeated key in a file object, a negative size, a leading byte order mark, invalid UTF-8 and
  // trailing text are refused too.
  const std::vector<Case> cases{
      {R"({"files": [], "dependencies": {}})", true},
      {R"({"files": []})", false},
      {R"({"dependencies": {}})", false},
      {R"({"files": [], "dependencies": {"minecraft": 1.20}})", false},
      {index_with_file(R"({"path": "mods/a.jar", "downloads": []})"), true},
      {index_with_file(R"({"path": "mods/a.jar", "downloads": [], "env": null})"), true},
      {index_with_file(R"({"path": "mods/a.jar", "downloads": [], "env": {"server": "required"}})"), false},
      {index_with_file(R"({"path": "mods/a.jar"})"), false},
      {index_with_file(R"({"path": "mods/a.jar", "downloads": [], "path": "x"})"), false},
      {index_with_file(R"({"path": "mods/a.jar", "downloads": [], "hashes": {"sha1": 5}})"), false},
      {index_with_file(R"({"path": "mods/a.jar", "downloads": [], "hashes": {"sha256": 5, "sha1": "x"}})"),
       true},
      {index_with_file(R"({"path": "mods/a.jar", "downloads": [], "hashes": null})"), true},
      {index_with_file(R"({"path": "mods/a.jar", "downloads": [], "fileSize": -3})"), false},
      {R"({"files": [], "dependencies": {}} x)", false},
      {"\xEF\xBB\xBF"
       R"({"files": [], "dependencies": {}})",
       false},
      {R"({"files": [], "dependencies": {"minecraft": "1.2)"
       "\xFF"
       R"("}})",
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_mrpack_index(c.text).has_value(), c.reads) << c.text;
}

TEST(MrpackIndex, FieldsAsRead) {
  // "minecraft" appears twice on purpose. Dependencies are a map in which the last value wins,
  // giving 1.20.1, unlike the fixed keys of a file object, where a repeat is an error.
  auto index = parse_mrpack_index(R"({"dependencies": {"minecraft": "1.19", "minecraft": "1.20.1"}, "files": [
      {"path": "mods/a.jar", "downloads": ["https://a", "https://b"], "fileSize": 12,
       "hashes": {"sha1": "s1", "sha512": "s5", "sha256": "x"}, "env": {"client": "Unsupported"}},
      {"path": "mods/b.jar", "downloads": [], "env": {"client": "unsupported", "server": "required"}}]})");
  ASSERT_TRUE(index) << index.error().text();
  EXPECT_EQ(index->dependencies.at("minecraft"), "1.20.1");
  ASSERT_EQ(index->files.size(), 2u);
  const MrpackFile& a = index->files[0];
  EXPECT_EQ(a.downloads, (std::vector<std::string>{"https://a", "https://b"}));
  EXPECT_EQ(a.sha1(), "s1");
  EXPECT_EQ(a.sha512(), "s5");
  EXPECT_EQ(a.file_size, 12u);
  EXPECT_FALSE(a.client_unsupported());  // only the exact lower-case word
  // A file marked unsupported on the client is still kept in the parsed index with its server
  // value; leaving it out is the job of the step that builds the content items.
  EXPECT_TRUE(index->files[1].client_unsupported());
  EXPECT_EQ(index->files[1].env->server, "required");
}

}  // namespace
}  // namespace velmora::modpacks
