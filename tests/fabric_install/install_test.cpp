/*
 * Runs the install of a Fabric or Quilt loader against a local fake server and a temporary folder,
 * with no real service involved. A test registers the profile and jar replies, calls the fixture's
 * install(), then checks what came of it: the result or error text, the files under "libraries",
 * the requests received and the progress texts. Server, folder and recorder last for one test, so
 * a second install in the same test sees the files and counts left by the first, unless the
 * requests are cleared in between. Two parameterized suites reuse the fixture for digest checks
 * and unreadable profiles.
 */
#include "fabric_install/install.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/crypto/digest.h"
#include "platform/http/transfer_pool.h"
#include "support/fake_server.h"
#include "support/progress_recorder.h"
#include "support/temp_dir.h"

namespace velmora::fabric_install {
namespace {

namespace stdfs = std::filesystem;
using test::Reply;

// The type defaults to JSON for the profiles. Some tests serve jars with it too, and those are
// still installed.
Reply reply(int status, std::string body, std::string type = "application/json") {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = std::move(type);
  return r;
}

using Recorder = test::ProgressRecorder;

class FabricInstall : public testing::Test {
 protected:
  // The three services share one server and are told apart by path: Fabric at the root, Quilt
  // under "/quilt", Maven Central under "/maven2/". Only the last base ends with a slash.
  FabricInstall() {
    services_.fabric_meta = server_.url();
    services_.quilt_meta = server_.url() + "/quilt";
    services_.maven_central = server_.url() + "/maven2/";
  }

  // Services are read at the time of the call, so a test may change services_ first.
  auto install(std::string_view loader, std::string_view loader_version,
               std::string_view game_version = "1.20.1") {
    return ensure_fabric_like_installed(window_, services_, dir_.path(), game_version, loader,
                                        loader_version);
  }

  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const auto& request : server_.requests()) out.push_back(request.path);
    return out;
  }

  stdfs::path lib(std::string_view relative) { return dir_ / "libraries" / relative; }

  test::FakeServer server_;
  test::TempDir dir_;
  services::Services services_ = services::Services::defaults();
  // Must stay declared before window_, which is initialized from it: members are built in
  // declaration order.
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  progress::Window window_ = recorder_;
};

// Three entries, three treatments: "only:two" has no version and gives no file, the second names
// its own repository, and the third has a null url and falls back to Maven Central. "URL" is
// replaced by the server's address once that is known. Of the two main classes, the client one is
// expected.
constexpr const char* three_libraries = R"({
  "mainClass": {"client": "net.fabricmc.loader.impl.launch.knot.KnotClient", "server": "x.Server"},
  "libraries": [
    {"name": "only:two"},
    {"name": "org.ow2.asm:asm:9.6", "url": "URL/repo"},
    {"name": "net.fabricmc:fabric-loader:0.15.11", "url": null}
  ]})";

// Follows a first install that downloads, then a second over the same folder.
TEST_F(FabricInstall, FetchesMissingLibrariesAndThenOnlyTheProfile) {
  std::string profile = three_libraries;
  // This base has no trailing slash, yet the jar is requested at "/repo/org/...", so the install
  // has to put the separator in.
  profile.replace(profile.find("URL"), 3, server_.url());
  server_.get("/v2/versions/loader/1.20.1/0.15.11/profile/json", reply(200, profile));
  server_.get("/repo/org/ow2/asm/asm/9.6/asm-9.6.jar", reply(200, "asm bytes", "application/java-archive"));
  server_.get("/maven2/net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar",
              reply(200, "loader bytes", "application/java-archive"));

  auto first = install("fabric", "0.15.11");
  ASSERT_TRUE(first.has_value()) << first.error().text();
  EXPECT_EQ(first->main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  const std::vector<stdfs::path> libraries{
      lib("org/ow2/asm/asm/9.6/asm-9.6.jar"),
      lib("net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar")};
  EXPECT_EQ(first->extra_classpath, libraries);
  EXPECT_EQ(test::read_text(libraries[0]), "asm bytes");
  EXPECT_EQ(test::read_text(libraries[1]), "loader bytes");
  // The skipped entry still counts in the numbering: the first library fetched is 2/3, and no text
  // is shown for 1/3.
  EXPECT_EQ(recorder_->texts(), (std::vector<std::string>{
                                    "Récupération du profil fabric 0.15.11...", "Bibliothèque fabric 2/3...",
                                    "Bibliothèque fabric 3/3...", "fabric 0.15.11 installé."}));
  // One profile and two jars; the entry without a version causes no request.
  EXPECT_EQ(server_.request_count(), 3u);
  for (const auto& request : server_.requests())
    EXPECT_EQ(request.header("user-agent").find("velmora"), std::string::npos);

  server_.clear_requests();
  auto second = install("fabric", "0.15.11");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->extra_classpath, libraries);
  // The profile is asked for again on each install; the two jars are found on disk, yet still
  // listed in the classpath.
  EXPECT_EQ(paths(), (std::vector<std::string>{"/v2/versions/loader/1.20.1/0.15.11/profile/json"}));
  EXPECT_EQ(recorder_->texts().size(), 6u);  // only the first and the last text again
}

// No reply is registered for this path, and the failure reads as a version that isn't published,
// not as a network error. The libraries folder must not appear before a profile has been read.
TEST_F(FabricInstall, QuiltAsksTheV3PathAndUnpublishedVersionsSayWhich) {
  auto missing = install("quilt", "0.26.0");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), "aucun profil quilt 0.26.0 publié pour Minecraft 1.20.1");
  EXPECT_EQ(paths(), (std::vector<std::string>{"/quilt/v3/versions/loader/1.20.1/0.26.0/profile/json"}));
  EXPECT_FALSE(stdfs::exists(dir_ / "libraries"));
}

TEST_F(FabricInstall, VersionsArePercentEncodedPathSegments) {
  // Unencoded, the "?" would start a query and the service would see another path.
  server_.get("/v2/versions/loader/1.20 pre/0.1?x/profile/json", reply(200, R"({"mainClass": "a.B"})"));
  // Both versions hold a character that needs encoding: the space in "1.20 pre" and the "?" in
  // "0.1?x".
  auto result = install("fabric", "0.1?x", "1.20 pre");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(result->main_class, "a.B");
  // A profile without a "libraries" key is valid and adds nothing to the classpath.
  EXPECT_TRUE(result->extra_classpath.empty());
}

TEST_F(FabricInstall, ALibraryAnsweredOutside2xxFailsAndWritesNothing) {
  server_.get("/v2/versions/loader/1.20.1/1/profile/json",
              reply(200, R"({"mainClass": "a.B", "libraries": [{"name": "g:art:1"}]})"));
  server_.get("/maven2/g/art/1/art-1.jar", reply(404, "<html>not found</html>", "text/html"));
  auto result = install("fabric", "1");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "erreur réseau: HTTP status client error (404 Not Found) for url (" +
                                       server_.url() + "/maven2/g/art/1/art-1.jar)");
  // The folder is made before the fetch and stays after the failure. Asserting it first matters,
  // since is_empty throws on a path that doesn't exist.
  ASSERT_TRUE(stdfs::exists(lib("g/art/1")));
  EXPECT_TRUE(stdfs::is_empty(lib("g/art/1")));  // neither the jar nor a temporary file
}

// A library whose digest or size is given by the profile is kept only when
// its body matches; the strongest digest given is the one checked.
struct CheckedLibrary {
  const char* name;
  // Pasted right after the name's closing quote, so it has to begin with a comma.
  std::string checks;   // the library's keys beside "name"
  std::string failure;  // empty: installed; else the text, with URL standing for the jar's address
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name instead of the
// struct's raw bytes.
void PrintTo(const CheckedLibrary& c, std::ostream* out) { *out << c.name; }

class ProfileChecks : public FabricInstall, public testing::WithParamInterface<CheckedLibrary> {};

// Twelve bytes long; the size cases below depend on that.
const std::string jar_body = "loader bytes";
std::string hex(crypto::Algorithm algorithm, std::string_view bytes) {
  return crypto::to_hex(crypto::digest(algorithm, bytes));
}
// The cast to unsigned char is needed because toupper is undefined for negative char values.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}
// As long as a real SHA-1, so it is the comparison that fails and not the format.
const std::string wrong_sha1(40, 'a');

// The profile lists an unchecked library, g:ok:1, before the checked one, so a failure comes at
// 2/2 with one library already installed.
TEST_P(ProfileChecks, DecideWhetherTheFetchedLibraryIsKept) {
  const CheckedLibrary& c = GetParam();
  server_.get("/v2/versions/loader/1.20.1/1/profile/json",
              reply(200, R"({"mainClass": "a.B", "libraries": [{"name": "g:ok:1"}, {"name": "g:art:1")" +
                             c.checks + "}]}"));
  server_.get("/maven2/g/ok/1/ok-1.jar", reply(200, "ok"));
  server_.get("/maven2/g/art/1/art-1.jar", reply(200, jar_body, "application/java-archive"));
  auto result = install("fabric", "1");
  const stdfs::path jar = lib("g/art/1/art-1.jar");
  if (c.failure.empty()) {
    ASSERT_TRUE(result.has_value()) << result.error().text();
    EXPECT_EQ(test::read_text(jar), jar_body);
    return;
  }
  ASSERT_FALSE(result.has_value());
  std::string expected = c.failure;
  // The server's address exists only once the fixture is built, after the parameters, hence the
  // placeholder filled in here.
  expected.replace(expected.find("URL"), 3, server_.url() + "/maven2/g/art/1/art-1.jar");
  EXPECT_EQ(result.error().text(), expected);
  EXPECT_TRUE(stdfs::is_empty(lib("g/art/1")));  // neither the jar nor a temporary file
  // The last text is still the library's progress line: the closing "installé" text must not
  // follow a failure.
  EXPECT_EQ(recorder_->texts().back(), "Bibliothèque fabric 2/2...");
  // A failed install is not a finished one: the next launch fetches the library again.
  server_.clear_requests();
  (void)install("fabric", "1");
  // The profile and the rejected jar. g:ok:1 was kept by the first attempt and isn't requested
  // again.
  EXPECT_EQ(server_.request_count(), 2u);
}

// Digests match in either case, and values of the wrong type or a negative size count as not
// given. With a right SHA-1 beside a wrong SHA-256, the SHA-256 decides and the install fails. In
// the last case the profile announces 20 bytes and 12 arrive.
INSTANTIATE_TEST_SUITE_P(
    Digests, ProfileChecks,
    testing::Values(
        CheckedLibrary{"right_sha1", R"(, "sha1": ")" + hex(crypto::Algorithm::sha1, jar_body) + "\"", ""},
        CheckedLibrary{"right_sha512_in_upper_case",
                       R"(, "sha512": ")" + upper(hex(crypto::Algorithm::sha512, jar_body)) + "\"", ""},
        CheckedLibrary{"right_size", R"(, "size": 12)", ""},
        CheckedLibrary{"digests_of_another_type_are_ignored", R"(, "sha1": 5, "sha256": null, "size": -1)",
                       ""},
        CheckedLibrary{
            "wrong_sha1", R"(, "sha1": ")" + wrong_sha1 + "\"",
            "erreur réseau: " + http::digest_mismatch_text(crypto::Algorithm::sha1, "URL", wrong_sha1,
                                                           hex(crypto::Algorithm::sha1, jar_body))},
        CheckedLibrary{"wrong_sha256_beside_a_right_sha1",
                       R"(, "sha1": ")" + hex(crypto::Algorithm::sha1, jar_body) + R"(", "sha256": ")" +
                           std::string(64, 'b') + "\"",
                       "erreur réseau: " +
                           http::digest_mismatch_text(crypto::Algorithm::sha256, "URL", std::string(64, 'b'),
                                                      hex(crypto::Algorithm::sha256, jar_body))},
        CheckedLibrary{"short_body", R"(, "size": 20)",
                       "erreur réseau: " + http::size_mismatch_text("URL", 20, 12)}));

// Entries with ".." as a part are skipped without failing the install: they are neither requested
// nor put in the classpath.
TEST_F(FabricInstall, CoordinatesThatLeaveTheLibrariesFolderArePassedOver) {
  server_.get("/v2/versions/loader/1.20.1/1/profile/json", reply(200, R"({"mainClass": "a.B", "libraries": [
      {"name": "x:..:1"}, {"name": "..:..:.."}, {"name": "g:ok:1"}]})"));
  server_.get("/maven2/g/ok/1/ok-1.jar", reply(200, "ok"));
  auto result = install("fabric", "1");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(result->extra_classpath, (std::vector<stdfs::path>{lib("g/ok/1/ok-1.jar")}));
  EXPECT_EQ(paths(), (std::vector<std::string>{"/v2/versions/loader/1.20.1/1/profile/json",
                                               "/maven2/g/ok/1/ok-1.jar"}));
  // Index 1 is the first text after the profile's; the two skipped entries still count, so it says
  // 3/3.
  EXPECT_EQ(recorder_->texts()[1], "Bibliothèque fabric 3/3...");
  // rfind from position 0 is a prefix test: each entry's path must begin with the libraries
  // folder.
  for (const auto& entry : stdfs::recursive_directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().string().rfind((dir_ / "libraries").string(), 0), 0u) << entry.path();
}

// The base comes from the profile. A file: address is refused with an error, unlike a bad
// coordinate, which is passed over.
TEST_F(FabricInstall, OnlyWebLibraryBasesAreFetched) {
  server_.get(
      "/v2/versions/loader/1.20.1/1/profile/json",
      reply(200, R"({"mainClass": "a.B", "libraries": [{"name": "g:art:1", "url": "file:///etc/"}]})"));
  auto result = install("fabric", "1");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(),
            "erreur réseau: adresse non prise en charge (file:///etc/g/art/1/art-1.jar)");
  EXPECT_FALSE(stdfs::exists(lib("g/art/1/art-1.jar")));
}

struct BadProfile {
  const char* body;
};

void PrintTo(const BadProfile& c, std::ostream* out) { *out << c.body; }

class UnreadableProfile : public FabricInstall, public testing::WithParamInterface<BadProfile> {};

// Every case gives the same text, without saying what was wrong in the body, and fails before the
// libraries folder is made.
TEST_P(UnreadableProfile, IsADecodingFailure) {
  server_.get("/v2/versions/loader/1.20.1/1/profile/json", reply(200, GetParam().body));
  auto result = install("fabric", "1");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "erreur réseau: error decoding response body");
  EXPECT_FALSE(stdfs::exists(dir_ / "libraries"));
}

// In order: no main class, one of the wrong type, an object without "client", valid JSON followed
// by more data, and no JSON at all.
INSTANTIATE_TEST_SUITE_P(Bodies, UnreadableProfile,
                         testing::Values(BadProfile{R"({"libraries": []})"},
                                         BadProfile{R"({"mainClass": 5})"},
                                         BadProfile{R"({"mainClass": {"server": "s"}})"},
                                         BadProfile{R"({"mainClass": "a"} [])"}, BadProfile{"<html>"}));

TEST_F(FabricInstall, AnUnreachableServiceIsANetworkFailure) {
  // Replaces the address set by the fixture with a port where nothing listens, so the request
  // fails before any HTTP status.
  services_.fabric_meta = "http://127.0.0.1:" + std::to_string(test::closed_port());
  auto result = install("fabric", "1");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, loaders::FabricInstallError::Kind::network);
  // Only the start is compared; the rest holds the address, whose port varies.
  EXPECT_EQ(result.error().text().rfind("erreur réseau: error sending request for url (", 0), 0u)
      << result.error().text();
}

TEST_F(FabricInstall, ReadsTheRealFabricProfileWithEverythingPresent) {
  server_.get("/v2/versions/loader/1.20.1/0.15.11/profile/json",
              reply(200, test::read_text(test::fixture("loaders/fabric/fabric-loader-0.15.11-1.20.1.json"))));
  // Listed in the order expected in the classpath, which the loop below checks index by index.
  const std::vector<std::string> present{
      "org/ow2/asm/asm/9.6/asm-9.6.jar",
      "org/ow2/asm/asm-analysis/9.6/asm-analysis-9.6.jar",
      "org/ow2/asm/asm-commons/9.6/asm-commons-9.6.jar",
      "org/ow2/asm/asm-tree/9.6/asm-tree-9.6.jar",
      "org/ow2/asm/asm-util/9.6/asm-util-9.6.jar",
      "net/fabricmc/sponge-mixin/0.13.3+mixin.0.8.5/sponge-mixin-0.13.3+mixin.0.8.5.jar",
      "net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar",
      "net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar"};
  // The files hold just "jar", not real archives, and still none is fetched again.
  for (const std::string& relative : present) test::write_text(lib(relative), "jar");

  auto result = install("fabric", "0.15.11");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(result->main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  // An ASSERT, because the loop then indexes both lists up to the same size.
  ASSERT_EQ(result->extra_classpath.size(), present.size());
  for (std::size_t i = 0; i < present.size(); ++i) EXPECT_EQ(result->extra_classpath[i], lib(present[i]));
  EXPECT_EQ(server_.request_count(), 1u);
  EXPECT_EQ(recorder_->texts(), (std::vector<std::string>{"Récupération du profil fabric 0.15.11...",
                                                          "fabric 0.15.11 installé."}));
}

TEST_F(FabricInstall, AListedTwiceLibraryIsGivenTwice) {
  server_.get("/v2/versions/loader/1.20.1/1/profile/json",
              reply(200, R"({"mainClass": "a.B", "libraries": [{"name": "g:art:1"}, {"name": "g:art:1"}]})"));
  server_.get("/maven2/g/art/1/art-1.jar", reply(200, "jar"));
  auto result = install("fabric", "1");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  // Parentheses make two copies of the path: the classpath keeps the duplicate instead of merging
  // it.
  EXPECT_EQ(result->extra_classpath, (std::vector<stdfs::path>(2, lib("g/art/1/art-1.jar"))));
  EXPECT_EQ(server_.request_count(), 2u);  // the second entry finds the first one's file
}

}  // namespace
}  // namespace velmora::fabric_install
