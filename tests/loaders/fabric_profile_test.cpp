/*
 * The tests here feed JSON documents to parse_fabric_profile and check either the fields it reads
 * or the message it refuses with. One fixture holds a full Fabric loader profile, and the short
 * inline documents isolate single rules. The split they pin down is that a missing or badly shaped
 * main class, or a library without a name, fails the whole document, while the optional library
 * fields just come out empty. The refusals run as a parameterised suite, one document with its
 * expected message per case.
 */
#include "loaders/fabric_profile.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/temp_dir.h"

namespace velmora::loaders {
namespace {

TEST(FabricProfile, ReadsTheRealFabricProfile) {
  auto profile = parse_fabric_profile(
      test::read_text(test::fixture("loaders/fabric/fabric-loader-0.15.11-1.20.1.json")));
  ASSERT_TRUE(profile.has_value()) << profile.error().text();
  EXPECT_EQ(profile->client_main_class(), "net.fabricmc.loader.impl.launch.knot.KnotClient");
  // An ASSERT, since front() and back() below are undefined on an empty list.
  ASSERT_EQ(profile->libraries.size(), 8u);
  EXPECT_EQ(profile->libraries.front().name, "org.ow2.asm:asm:9.6");
  EXPECT_EQ(profile->libraries.front().url, "https://maven.fabricmc.net/");
  EXPECT_EQ(profile->libraries.back().name, "net.fabricmc:fabric-loader:0.15.11");
}

TEST(FabricProfile, ReadsBothMainClassFormsAndOptionalParts) {
  auto plain = parse_fabric_profile(R"({"mainClass": "a.B"})");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->client_main_class(), "a.B");
  EXPECT_TRUE(plain->libraries.empty());

  auto by_side = parse_fabric_profile(
      R"({"mainClass": {"client": "c.Client", "server": "c.Server"},
          "libraries": [{"name": "g:a:1", "url": null}, {"name": "g:b:2"}, {"name": "g:c:3", "url": "https://m/"}]})");
  ASSERT_TRUE(by_side.has_value()) << by_side.error().text();
  EXPECT_EQ(by_side->client_main_class(), "c.Client");
  ASSERT_EQ(by_side->libraries.size(), 3u);
  // An explicit null and an absent url give the same result, an empty optional, and neither fails
  // the document.
  EXPECT_EQ(by_side->libraries[0].url, std::nullopt);
  EXPECT_EQ(by_side->libraries[1].url, std::nullopt);
  EXPECT_EQ(by_side->libraries[2].url, "https://m/");
}

TEST(FabricProfile, ReadsTheDigestsAndSizesThatSomeLibrariesGive) {
  auto real = parse_fabric_profile(
      test::read_text(test::fixture("loaders/fabric/fabric-loader-0.15.11-1.20.1.json")));
  ASSERT_TRUE(real.has_value()) << real.error().text();
  const FabricLibrary& asm_library = real->libraries.front();
  EXPECT_EQ(asm_library.sha1, "aa205cf0a06dbd8e04ece91c0b37c3f5d567546a");
  EXPECT_EQ(asm_library.sha256, "3c6fac2424db3d4a853b669f4e3d1d9c3c552235e19a319673f887083c2303a1");
  ASSERT_TRUE(asm_library.sha512.has_value());
  EXPECT_EQ(asm_library.sha512->substr(0, 8), "01a5ea6f");
  EXPECT_EQ(asm_library.size, 123598u);
  const FabricLibrary& loader = real->libraries.back();  // named only
  EXPECT_EQ(loader.sha1, std::nullopt);
  EXPECT_EQ(loader.size, std::nullopt);

  // These keys were once unknown ones: a value of another type still reads, as nothing.
  auto odd = parse_fabric_profile(R"({"mainClass": "a", "libraries": [
      {"name": "g:a:1", "sha1": 5, "sha256": null, "sha512": ["x"], "size": -1},
      {"name": "g:b:1", "size": 7.0, "sha1": "ab", "sha1": "cd"}]})");
  ASSERT_TRUE(odd.has_value()) << odd.error().text();
  EXPECT_EQ(odd->libraries[0].sha1, std::nullopt);
  EXPECT_EQ(odd->libraries[0].sha256, std::nullopt);
  EXPECT_EQ(odd->libraries[0].sha512, std::nullopt);
  // A size has to be a non-negative integer: -1 is dropped here, and so is 7.0 below, because it
  // is written as a fraction even though its value is whole.
  EXPECT_EQ(odd->libraries[0].size, std::nullopt);
  EXPECT_EQ(odd->libraries[1].size, std::nullopt);
  // The first of two equal keys wins inside a library. A repeated mainClass is treated differently
  // and refuses the document, as the cases below show.
  EXPECT_EQ(odd->libraries[1].sha1, "ab");
}

struct Refused {
  const char* document;
  const char* message;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the document for a
// failing case instead of the raw bytes of the struct.
void PrintTo(const Refused& c, std::ostream* out) { *out << c.document; }

class UnreadableProfile : public testing::TestWithParam<Refused> {};

TEST_P(UnreadableProfile, FailsWithTheReaderMessage) {
  auto profile = parse_fabric_profile(GetParam().document);
  ASSERT_FALSE(profile.has_value()) << GetParam().document;
  EXPECT_EQ(profile.error().message, GetParam().message) << GetParam().document;
}

// An object as mainClass needs a "client" string: a server entry alone, or a client of 1, gets the
// same message as a number or an array. The last case shows that nothing may follow the first
// complete document.
INSTANTIATE_TEST_SUITE_P(
    Documents, UnreadableProfile,
    testing::Values(
        Refused{R"({"libraries": []})", "missing field `mainClass`"},
        Refused{R"({"mainClass": "a", "mainClass": "b"})", "duplicate field `mainClass`"},
        Refused{R"({"mainClass": {"server": "s"}})",
                "data did not match any variant of untagged enum MainClassField"},
        Refused{R"({"mainClass": 5})", "data did not match any variant of untagged enum MainClassField"},
        Refused{R"({"mainClass": ["a"]})", "data did not match any variant of untagged enum MainClassField"},
        Refused{R"({"mainClass": {"client": 1}})",
                "data did not match any variant of untagged enum MainClassField"},
        Refused{R"({"mainClass": "a", "libraries": [{"url": "https://m/"}]})", "missing field `name`"},
        Refused{R"({"mainClass": "a"} {"mainClass": "b"})", "trailing characters"}));

}  // namespace
}  // namespace velmora::loaders
