/*
 * Checks how Modrinth's JSON replies become records and how the records sent onwards are written
 * back as JSON. Search replies and version lists are parsed from text, either whole or not at all,
 * then converted to the result types whose key order and nulls are compared exactly. Most inputs
 * are small hand-made bodies; one is a stored reply read from a fixture.
 */
#include "modpacks/modrinth/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace velmora::modpacks {
namespace {

// Wraps the given fields in a one-hit reply whose other keys are valid. The comma before them is
// already in place, so the argument must not be empty, and it must supply "downloads" for the hit
// to be accepted.
std::string hit(const std::string& fields) {
  return R"({"hits": [{"project_id": "p", "title": "T", "description": "D", "author": "A", )" + fields +
         "}]}";
}

TEST(SearchReply, OptionalFieldsAbsentOrNullGiveNone) {
  // The first body leaves the optional keys out and the second sets them to null; both must give
  // the same empty values.
  for (const std::string& body :
       {hit(R"("downloads": 0)"),
        hit(R"("downloads": 0, "icon_url": null, "client_side": null, "server_side": null)")}) {
    auto reply = parse_search_response(body);
    ASSERT_TRUE(reply) << reply.error().text();
    ASSERT_EQ(reply->hits.size(), 1u);
    EXPECT_FALSE(reply->hits[0].icon_url);
    EXPECT_FALSE(reply->hits[0].client_side);
    EXPECT_FALSE(reply->hits[0].server_side);
  }
}

// There is no partial result: one bad hit loses the entire reply. The cases are a negative and a
// fractional count, a null and a missing author, a repeated key, a reply without "hits", and text
// after the closing brace.
TEST(SearchReply, AnyBadHitFailsTheWholeReply) {
  const std::vector<std::string> bad{
      hit(R"("downloads": -1)"),
      hit(R"("downloads": 12.5)"),
      R"({"hits": [{"project_id": "p", "title": "T", "description": "D", "author": null, "downloads": 1}]})",
      R"({"hits": [{"project_id": "p", "title": "T", "description": "D", "downloads": 1}]})",
      hit(R"("downloads": 1, "title": "again")"),
      R"({"total_hits": 0})",
      hit(R"("downloads": 1)") + " x",
  };
  for (const std::string& body : bad) EXPECT_FALSE(parse_search_response(body)) << body;
}

// The first download count is the largest unsigned 64-bit value, 2^64 - 1, so a reader that goes
// through a signed or floating-point number would fail or change it. The unknown keys include a
// nested array, which has to be skipped as a whole.
TEST(SearchReply, UnknownKeysAreSkippedAndHitsKeepTheirOrder) {
  auto reply = parse_search_response(
      R"({"offset": 0, "hits": [
          {"project_id": "a", "title": "A", "description": "", "author": "x", "downloads": 18446744073709551615,
           "gallery": [{"url": "u"}], "client_side": "required", "server_side": "unsupported"},
          {"project_id": "b", "title": "B", "description": "", "author": "y", "downloads": 2, "icon_url": "i"}],
          "total_hits": 2})");
  ASSERT_TRUE(reply) << reply.error().text();
  ASSERT_EQ(reply->hits.size(), 2u);
  const ModpackSearchResult first = modrinth_hit_to_result(reply->hits[0]);
  EXPECT_EQ(first, (ModpackSearchResult{"a", "A", "", std::nullopt, "x", 18446744073709551615ull, "required",
                                        "unsupported"}));
  EXPECT_EQ(reply->hits[1].icon_url, "i");
}

TEST(VersionsReply, TheRealReplyReadsInOrder) {
  auto versions =
      parse_versions(test::read_text(test::fixture("api/modrinth/project-gvQqBUqZ-version.json")));
  ASSERT_TRUE(versions) << versions.error().text();
  ASSERT_FALSE(versions->empty());
  // Asks only that each version has an id and at least one file, not for particular values.
  for (const VersionRaw& version : *versions) {
    EXPECT_FALSE(version.id.empty());
    EXPECT_FALSE(version.files.empty());
  }
}

TEST(VersionsReply, RulesOfTheRecords) {
  const std::string file_ok = R"({"url": "u", "filename": "f", "primary": true})";
  auto version = [](const std::string& files) {
    return R"([{"id": "v", "version_number": "1", "game_versions": [], "loaders": [], "files": )" + files +
           "}]";
  };
  // An empty file list is accepted at this stage; it is picking a file from such a version that
  // reports an error. Leaving out the "files" key altogether is refused below.
  EXPECT_TRUE(parse_versions(version("[]")));
  EXPECT_TRUE(parse_versions(version("[" + file_ok + "]")));
  EXPECT_TRUE(parse_versions("[]"));
  // "primary" is required and must be a JSON boolean, so the string "true" is refused. The last
  // body is a bare object where an array is expected.
  const std::vector<std::string> bad{
      version(R"([{"url": "u", "filename": "f"}])"),
      version(R"([{"url": "u", "filename": "f", "primary": "true"}])"),
      R"([{"id": "v", "version_number": "1", "game_versions": [], "loaders": []}])",
      R"({"id": "v"})",
  };
  for (const std::string& body : bad) EXPECT_FALSE(parse_versions(body)) << body;
}

TEST(PageRecords, KeysInDeclaredOrderWithNulls) {
  // Absent values are written as null instead of being left out, so the reader of the JSON finds
  // the same keys every time.
  const ModpackSearchResult result{"p", "T", "D", std::nullopt, "A", 7, std::nullopt, "required"};
  EXPECT_EQ(json::compact(json::write_as(result)),
            R"({"project_id":"p","title":"T","description":"D","icon_url":null,"author":"A","downloads":7,)"
            R"("client_side":null,"server_side":"required"})");
  const VersionRaw raw{"v1", "1.0", {"1.20.1"}, {"fabric", "quilt"}, {{"u", "f", true}}};
  // The converted version drops the file list, so "files" must not appear in the output.
  EXPECT_EQ(json::compact(json::write_as(version_to_modpack_version(raw))),
            R"({"id":"v1","version_number":"1.0","game_versions":["1.20.1"],"loaders":["fabric","quilt"]})");
}

}  // namespace
}  // namespace velmora::modpacks
