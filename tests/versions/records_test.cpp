/*
 * Feeds short JSON texts to the readers of version documents, manifests and asset indexes, and
 * checks the records they yield or the faults they report. A fault keeps its message and its
 * position apart and joins them in its text, so messages can be compared without counting columns.
 * The readers are strict about types, required fields and repeated fields, but keys such as
 * "latest" do not hinder them. document() supplies the valid parts, leaving the changed piece as
 * the cause of a refusal.
 */
#include <gtest/gtest.h>

#include "versions/version_document.h"

namespace velmora::versions {
namespace {

// A version document around one changed piece.
std::string document(const std::string& library = R"({"name":"a:b:1"})", const std::string& extra = "") {
  return R"({"mainClass":"net.minecraft.client.main.Main","assetIndex":{"id":"5","url":"http://x/5.json"},)"
         R"("downloads":{"client":{"url":"http://x/c.jar","sha1":"ab"}},"libraries":[)" +
         library + "]" + extra + "}";
}

struct FaultCase {
  const char* label;
  std::string text;
  std::string message;  // the reader's message, without its position
};

class DocumentFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(DocumentFaults, AreRefusedWithTheReadersMessage) {
  auto read = read_version_document(GetParam().text);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, GetParam().message);
  // Asserted before text() is used, since the last expectation needs a fault that has a position.
  // Only the " at line " part is checked there, not the numbers.
  ASSERT_TRUE(read.error().position);
  EXPECT_TRUE(read.error().text().starts_with(GetParam().message + " at line "));
}

// The number cases bound the type: 4294967296 is 2^32, one more than a u32 holds, and 17.0 is
// refused although it is whole. Where both `assetIndex` and `libraries` are missing, the first is
// the one reported. A `rules` key given as null still counts as seen, so a second `rules` is a
// duplicate. The trailing case starts from a document that is valid by itself, so the extra value
// is its sole fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentFaults,
    testing::Values(
        FaultCase{"java_version_without_major",
                  document(R"({"name":"a"})", R"(,"javaVersion":{"component":"x"})"),
                  "missing field `majorVersion`"},
        FaultCase{"major_as_string", document(R"({"name":"a"})", R"(,"javaVersion":{"majorVersion":"17"})"),
                  "invalid type: string \"17\", expected u32"},
        FaultCase{"major_as_float", document(R"({"name":"a"})", R"(,"javaVersion":{"majorVersion":17.0})"),
                  "invalid type: floating point `17.0`, expected u32"},
        FaultCase{"major_negative", document(R"({"name":"a"})", R"(,"javaVersion":{"majorVersion":-1})"),
                  "invalid value: integer `-1`, expected u32"},
        FaultCase{"major_too_large",
                  document(R"({"name":"a"})", R"(,"javaVersion":{"majorVersion":4294967296})"),
                  "invalid value: integer `4294967296`, expected u32"},
        FaultCase{"library_artifact_without_sha1",
                  document(R"({"name":"a","downloads":{"artifact":{"url":"http://x/a.jar"}}})"),
                  "missing field `sha1`"},
        FaultCase{"classifier_without_url",
                  document(R"({"name":"a","downloads":{"classifiers":{"natives-linux":{"sha1":"ab"}}}})"),
                  "missing field `url`"},
        FaultCase{
            "client_without_sha1",
            R"({"mainClass":"M","assetIndex":{"id":"5","url":"u"},"downloads":{"client":{"url":"u"}},"libraries":[]})",
            "missing field `sha1`"},
        FaultCase{"missing_asset_index_named_before_libraries",
                  R"({"mainClass":"M","downloads":{"client":{"url":"u","sha1":"s"}}})",
                  "missing field `assetIndex`"},
        FaultCase{"rule_without_action", document(R"({"name":"a","rules":[{"os":{"name":"linux"}}]})"),
                  "missing field `action`"},
        FaultCase{"os_name_as_number",
                  document(R"({"name":"a","rules":[{"action":"allow","os":{"name":5}}]})"),
                  "invalid type: integer `5`, expected a string"},
        FaultCase{"os_as_text", document(R"({"name":"a","rules":[{"action":"allow","os":"linux"}]})"),
                  "invalid type: string \"linux\", expected struct OsRule"},
        FaultCase{"library_as_text", document(R"("a:b:1")"),
                  "invalid type: string \"a:b:1\", expected struct LibraryEntry"},
        FaultCase{"null_in_required_name", document(R"({"name":null})"),
                  "invalid type: null, expected a string"},
        FaultCase{"duplicate_optional_key", document(R"({"name":"a","rules":null,"rules":[]})"),
                  "duplicate field `rules`"},
        FaultCase{"libraries_as_map",
                  R"({"mainClass":"M","assetIndex":{"id":"5","url":"u"},)"
                  R"("downloads":{"client":{"url":"u","sha1":"s"}},"libraries":{}})",
                  "invalid type: map, expected a sequence"},
        FaultCase{"trailing_value", document() + " {}", "trailing characters"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(VersionDocument, ReadsOptionalPartsAsNoneAndKeepsEmptyRuleLists) {
  // The two adjacent literals join into one argument holding three library entries; the first
  // literal ends with the comma between them.
  auto read = read_version_document(document(
      R"({"name":"only:name:1"},{"name":"x:y:1","rules":[],"size":5,"downloads":{"artifact":{"url":"u","sha1":"s","size":9,"path":"p"}}},)"
      R"({"name":"n:n:1","natives":{"linux":"natives-linux","linux":"natives-${arch}"},"extract":{"exclude":["META-INF/"]}})",
      R"(,"javaVersion":null,"arguments":{"game":[{"rules":[{"action":"allow"}],"value":["--demo"]}]})"));
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->main_class, "net.minecraft.client.main.Main");
  EXPECT_EQ(read->asset_index.id, "5");
  EXPECT_EQ(read->downloads.client.sha1, "ab");
  // An explicit null for an optional part reads the same as leaving it out, unlike null for a
  // required string, which is refused.
  EXPECT_FALSE(read->java_version);
  ASSERT_EQ(read->libraries.size(), 3u);
  const LibraryEntry& bare = read->libraries[0];
  EXPECT_FALSE(bare.downloads || bare.rules || bare.natives || bare.extract);
  // An empty list is present but empty, and must stay distinct from no list at all, as in the
  // first library.
  ASSERT_TRUE(read->libraries[1].rules);
  EXPECT_TRUE(read->libraries[1].rules->empty());
  EXPECT_EQ(read->libraries[1].downloads->artifact->url, "u");
  EXPECT_EQ(read->libraries[1].downloads->artifact->size, 9u);
  EXPECT_FALSE(read->downloads.client.size);
  EXPECT_FALSE(read->logging);
  // This tolerance is for keys of a free map; a repeated field of a record, such as `rules`, is an
  // error.
  EXPECT_EQ(read->libraries[2].natives->at("linux"), "natives-${arch}");  // a repeated map key keeps the last
  EXPECT_EQ(read->libraries[2].extract->exclude->at(0), "META-INF/");
}

TEST(VersionDocument, ReadsTheJavaMajorVersion) {
  auto read = read_version_document(
      document(R"({"name":"a"})", R"(,"javaVersion":{"majorVersion":17,"component":"g"})"));
  ASSERT_TRUE(read) << read.error().text();
  // A bare integer is the accepted form; the same 17 as a string or as 17.0 is among the refused
  // cases above.
  EXPECT_EQ(read->java_version->major_version, 17u);
}

TEST(Manifest, ReadsEntriesAndRefusesAnEntryWithoutUrl) {
  auto read = read_manifest(
      R"({"latest":{"release":"1"},"versions":[{"id":"1","type":"release","url":"u","time":"t","releaseTime":"r","sha1":"s"}]})");
  ASSERT_TRUE(read) << read.error().text();
  ASSERT_EQ(read->versions.size(), 1u);
  // "time" holds "t" and "releaseTime" holds "r", so reading the wrong one of the two would show
  // here.
  EXPECT_EQ(read->versions[0].release_time, "r");
  auto missing = read_manifest(R"({"versions":[{"id":"1","type":"release","releaseTime":"r"}]})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "missing field `url`");
  // Null in a required field is a fault of type, with its own message, and is not treated as a
  // missing field.
  auto null_type = read_manifest(R"({"versions":[{"id":"1","type":null,"url":"u","releaseTime":"r"}]})");
  ASSERT_FALSE(null_type);
  EXPECT_EQ(null_type.error().message, "invalid type: null, expected a string");
}

TEST(AssetIndex, ReadsObjectsAndGivesPositionedFaults) {
  auto read = read_asset_index(R"({"objects":{"a.png":{"hash":"00ff","size":3},"b.ogg":{"hash":"11ee"}}})");
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->objects.size(), 2u);
  EXPECT_EQ(read->objects.at("b.ogg").hash, "11ee");
  EXPECT_EQ(read->objects.at("a.png").size, 3u);
  EXPECT_FALSE(read->objects.at("b.ogg").size);
  // An index without objects is valid as long as the field is there; "{}" below lacks it and is
  // refused.
  auto empty = read_asset_index(R"({"objects":{}})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->objects.empty());

  struct Case {
    std::string text;
    std::string message;
  };
  // The repeated `hash` is refused even though both values are equal: the key is what counts, not
  // a conflict between values.
  for (const Case& c : std::vector<Case>{
           {"{}", "missing field `objects`"},
           {R"({"objects":{"a":{"size":1}}})", "missing field `hash`"},
           {R"({"objects":{"a":{"hash":"x","hash":"x"}}})", "duplicate field `hash`"},
           {R"({"objects":[]})", "invalid type: sequence, expected a map"},
       }) {
    auto fault = read_asset_index(c.text);
    ASSERT_FALSE(fault) << c.text;
    EXPECT_EQ(fault.error().message, c.message) << c.text;
    // A missing field has no text of its own to point at, yet its fault must carry a position as
    // well.
    EXPECT_TRUE(fault.error().position) << c.text;
  }
}

}  // namespace
}  // namespace velmora::versions
