/*
 * Checks how a Maven coordinate becomes a file in the libraries folder, and which source supplies
 * it. A file already there wins, then the installer's own copy, then the artifact URL, then the
 * repository. The fixture pairs a temporary game folder with a fake server whose request log
 * proves which sources were asked, and file counts prove that failures leave nothing behind. The
 * last tests cover looking a source up in a profile's libraries and resolving bracketed
 * references, which build on the same fetching.
 */
#include "forge_install/libraries.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/crypto/digest.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::forge_install {
namespace {

namespace stdfs = std::filesystem;
using test::Reply;

// The path of `org.ow2.asm:asm:9.6`: the dots of the group become folders, then come the artifact,
// the version and a file name made of both.
constexpr const char* asm_path = "org/ow2/asm/asm/9.6/asm-9.6.jar";

Reply jar(std::string body) { return Reply{200, std::move(body), "application/java-archive"}; }

// The installer is a zip in memory holding one library under `maven/`, so that coordinate alone
// can be served without the network. The pool and the installer are passed to the context by
// pointer and must outlive its use.
class Libraries : public testing::Test {
 protected:
  Libraries() {
    context_.libraries_dir = dir_ / "libraries";
    context_.default_repository = server_.url() + "/default/";
    context_.pool = &pool_;
    context_.installer = &installer_;
  }

  // The result has two layers: an error when the library could not be had, and otherwise an
  // optional path, empty when the coordinate names no place in the libraries folder. Tests
  // therefore check `path` first and `*path` after it. The source's fields come in the order
  // repository, artifact URL, SHA-1.
  auto ensure(std::string_view coordinate, LibrarySource source = {}) {
    return ensure_library(context_, coordinate, source);
  }
  stdfs::path lib(std::string_view relative) const { return dir_ / "libraries" / relative; }
  // The paths asked for so far, in the order the server recorded them; they add up over a test
  // until `clear_requests`.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& request : server_.requests()) out.push_back(request.path);
    return out;
  }
  // Every regular file under the game folder.
  std::size_t file_count() const {
    std::size_t count = 0;
    // Iterating over a missing folder would throw, so it counts as empty.
    if (!stdfs::exists(dir_.path())) return 0;
    // The count covers the whole game folder, not just the libraries, so a temporary file left
    // elsewhere by a failed download is noticed too.
    for (const auto& entry : stdfs::recursive_directory_iterator(dir_.path()))
      count += entry.is_regular_file();
    return count;
  }

  test::FakeServer server_;
  test::TempDir dir_;
  http::TransferPool pool_;
  Installer installer_ = *Installer::open(test::build_zip(
      {{"maven/", ""},
       {"maven/net/minecraftforge/forge/47.2.0/forge-47.2.0-universal.jar", "from installer"}}));
  LibraryContext context_;
};

TEST_F(Libraries, APresentFileOrFolderIsKeptWithoutARequest) {
  test::write_text(lib(asm_path), "");
  stdfs::create_directories(lib("a/b/1/b-1.jar"));
  // Presence alone decides: an empty file, or even a folder at the path, is accepted. The digest
  // `0000` can match no file, which shows that what is already there is not hashed.
  auto file = ensure("org.ow2.asm:asm:9.6", {server_.url() + "/repo", server_.url() + "/artifact", "0000"});
  ASSERT_TRUE(file) << file.error().text();
  EXPECT_EQ(*file, lib(asm_path));
  auto folder = ensure("a:b:1");
  ASSERT_TRUE(folder) << folder.error().text();
  EXPECT_EQ(*folder, lib("a/b/1/b-1.jar"));
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(Libraries, TheInstallersCopyComesBeforeAnyUrl) {
  auto path = ensure("net.minecraftforge:forge:47.2.0:universal",
                     {server_.url() + "/repo", server_.url() + "/a.jar", {}});
  ASSERT_TRUE(path) << path.error().text();
  ASSERT_TRUE(*path);
  EXPECT_EQ(test::read_text(**path), "from installer");
  EXPECT_EQ(server_.request_count(), 0u);
}

// The installer's copy reaches its folder below "libraries" without
// following a link: one planted there is the disk error, nothing lands
// outside and no other source is tried.
TEST_F(Libraries, TheInstallersCopyIsNeverWrittenThroughALink) {
  // The link is tried as the first folder below `libraries` and again as a deeper one, since each
  // step of the path must refuse to follow it.
  for (const char* planted : {"net", "net/minecraftforge/forge"}) {
    // Clears the link of the previous round; the link itself is removed, not the `outside` folder
    // it points to.
    stdfs::remove_all(dir_ / "libraries");
    stdfs::create_directories(dir_ / "outside");
    stdfs::create_directories(lib(planted).parent_path());
    stdfs::create_directory_symlink(dir_ / "outside", lib(planted));
    auto path = ensure("net.minecraftforge:forge:47.2.0:universal", {server_.url() + "/repo", {}, {}, {}});
    ASSERT_FALSE(path) << planted;
    // The link leads to a real folder, yet it is reported as no directory, because it is not
    // followed.
    EXPECT_EQ(path.error().text(), "erreur disque: Not a directory (os error 20)") << planted;
    EXPECT_TRUE(stdfs::is_empty(dir_ / "outside")) << planted;
  }
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(Libraries, TheArtifactUrlComesBeforeTheRepository) {
  server_.get("/files/asm.jar", jar("artifact bytes"));
  // The repository is given as well; the request log below shows it was not asked.
  auto path = ensure("org.ow2.asm:asm:9.6", {server_.url() + "/repo/", server_.url() + "/files/asm.jar", {}});
  ASSERT_TRUE(path) << path.error().text();
  EXPECT_EQ(test::read_text(lib(asm_path)), "artifact bytes");
  EXPECT_EQ(paths(), std::vector<std::string>{"/files/asm.jar"});
  // Downloads carry no user agent text.
  for (const auto& request : server_.requests()) EXPECT_EQ(request.header("user-agent"), "");
}

TEST_F(Libraries, RepositoryAddressWithOrWithoutItsFinalSlash) {
  server_.get(std::string("/repo/") + asm_path, jar("repo"));
  server_.get(std::string("/default/") + "a/b/1/b-1.jar", jar("default"));
  // A repository address gets a final slash only when it lacks one, so both spellings ask for the
  // same path. Without a repository the context's default is used.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {server_.url() + "/repo", "/repo/"}, {server_.url() + "/repo/", "/repo/"}, {std::nullopt, "/default/"}};
  for (const auto& [repository, prefix] : cases) {
    // The file fetched in the last round would be kept without a request, and the log would still
    // hold the old one, so both are cleared.
    stdfs::remove_all(dir_ / "libraries");
    server_.clear_requests();
    const std::string coordinate = prefix == "/default/" ? "a:b:1" : "org.ow2.asm:asm:9.6";
    auto path = ensure(coordinate, {repository, {}, {}});
    ASSERT_TRUE(path) << path.error().text();
    EXPECT_EQ(paths(),
              std::vector<std::string>{prefix + (prefix == "/default/" ? "a/b/1/b-1.jar" : asm_path)});
  }
}

TEST_F(Libraries, AnAnswerOutside2xxWritesNothing) {
  server_.get("/files/gone.jar", Reply{404, "<html>gone</html>", "text/html"});
  const std::string repo_url = server_.url() + "/repo/" + asm_path;
  // The error quotes the full address that was asked: for a repository that is the base with the
  // Maven path added, for an artifact its URL unchanged.
  const std::pair<LibrarySource, std::string> cases[] = {
      {{server_.url() + "/repo", {}, {}}, repo_url},
      {{{}, server_.url() + "/files/gone.jar", {}}, server_.url() + "/files/gone.jar"},
  };
  for (const auto& [source, url] : cases) {
    auto failed = ensure("org.ow2.asm:asm:9.6", source);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(),
              "erreur de parsing: library org.ow2.asm:asm:9.6 introuvable (" + url + ", code 404)");
  }
  EXPECT_EQ(file_count(), 0u);
}

TEST_F(Libraries, CoordinatesWithoutAPathInsideLibrariesDoNothing) {
  // A missing version, a `..` in any part of the coordinate, and slashes or backslashes in the
  // classifier or extension all lead to no path. This is a success with an empty result, not an
  // error, and not even the libraries folder is created.
  for (const char* coordinate :
       {"a:b", "..:b:1", "a:..:1", "a:b:..", "a:b:1:../../../x", "a:b:1@/../../x", "a:b:1:..\\..\\x"}) {
    auto none = ensure(coordinate, {server_.url() + "/repo", {}, {}, {}});
    ASSERT_TRUE(none) << coordinate << ": " << none.error().text();
    EXPECT_FALSE(*none) << coordinate;
  }
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_FALSE(stdfs::exists(dir_.path() / "libraries"));
  EXPECT_EQ(file_count(), 0u);
}

TEST_F(Libraries, ABrokenBodyLeavesNoFileAndTheNextCallFetchesAgain) {
  // The answer breaks off at 1000 of its 5000 bytes.
  server_.get(std::string("/default/") + asm_path,
              Reply{200, std::string(5000, 'j'), "application/java-archive", {}, std::size_t{1000}});
  auto broken = ensure("org.ow2.asm:asm:9.6");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, ForgeInstallError::Kind::network);
  // Neither a partial jar nor a temporary file may remain: a partial jar at the final path would
  // be taken as present by the next call.
  EXPECT_EQ(file_count(), 0u);
  server_.get(std::string("/default/") + asm_path, jar("whole"));
  auto again = ensure("org.ow2.asm:asm:9.6");
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(test::read_text(lib(asm_path)), "whole");
  // One request per call, so the broken download was not retried by itself.
  EXPECT_EQ(server_.request_count(), 2u);
}

TEST_F(Libraries, ADigestTheDocumentGivesIsChecked) {
  server_.get("/files/asm.jar", jar("artifact bytes"));
  const std::string url = server_.url() + "/files/asm.jar";
  const std::string good = crypto::sha1_hex("artifact bytes");
  // The error names both digests, the received one in lower case, and the downloaded bytes are not
  // kept.
  auto wrong = ensure("org.ow2.asm:asm:9.6", {{}, url, std::string(40, '0')});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().text(), "erreur réseau: empreinte SHA-1 inattendue pour " + url + " (attendue " +
                                      std::string(40, '0') + ", reçue " + good + ")");
  EXPECT_EQ(file_count(), 0u);
  std::string upper = good;
  // The cast matters because `toupper` is undefined for negative `char` values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The same digest in upper case is accepted, so the comparison ignores case.
  auto right = ensure("org.ow2.asm:asm:9.6", {{}, url, upper});
  ASSERT_TRUE(right) << right.error().text();
  EXPECT_EQ(test::read_text(lib(asm_path)), "artifact bytes");
}

TEST_F(Libraries, NoAnswerIsANetworkError) {
  auto failed =
      ensure("org.ow2.asm:asm:9.6", {"http://127.0.0.1:" + std::to_string(test::closed_port()), {}, {}});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().text().starts_with("erreur réseau: error sending request for url ("))
      << failed.error().text();
}

TEST_F(Libraries, OnlyWebAddressesAreFetched) {
  test::write_text(dir_ / "secret.txt", "secret");
  // The file exists and could be read, so the refusal comes from the scheme and not from a missing
  // file.
  const std::string local = "file://" + (dir_ / "secret.txt").string();
  const struct {
    LibrarySource source;
    std::string text;
  } cases[] = {
      {{{}, local, {}}, "erreur réseau: adresse non prise en charge (" + local + ")"},
      {{"file://" + dir_.path().string(), {}, {}},
       "erreur réseau: adresse non prise en charge (file://" + dir_.path().string() + "/" + asm_path + ")"},
      {{{}, std::string(""), {}}, "erreur réseau: builder error"}};
  for (const auto& c : cases) {
    auto refused = ensure("org.ow2.asm:asm:9.6", c.source);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), c.text);
  }
  EXPECT_FALSE(stdfs::exists(lib(asm_path)));
}

TEST(LibrarySources, ProfileLookupAndRecords) {
  std::vector<ForgeLibrary> libraries{
      {"a:b:1", std::string(""), ForgeLibraryDownloads{ForgeArtifact{"", std::nullopt}}},
      {"c:d:2", std::string("https://r/"), ForgeLibraryDownloads{ForgeArtifact{"https://f/d.jar", "ab"}}},
      {"c:d:2", std::string("https://second/"), std::nullopt},
  };
  const LibrarySource empty = find_source(libraries, "a:b:1");
  EXPECT_FALSE(empty.repository);
  EXPECT_FALSE(empty.artifact_url);
  const LibrarySource first = find_source(libraries, "c:d:2");
  EXPECT_EQ(first.repository, "https://r/");
  EXPECT_EQ(first.artifact_url, "https://f/d.jar");
  EXPECT_EQ(first.sha1, "ab");
  // Names are compared exactly; `C:d:2` finds nothing and gives a source without a repository.
  EXPECT_FALSE(find_source(libraries, "C:d:2").repository);
  // A record handed over as it stands keeps its empty URLs.
  EXPECT_EQ(source_of(libraries[0]).repository, "");
  EXPECT_EQ(source_of(libraries[0]).artifact_url, "");
}

TEST_F(Libraries, ArtifactReferences) {
  server_.get("/listed/x/listed/1/listed-1.jar", jar("listed"));
  test::write_text(lib("x/present/1/present-1.jar"), "here");
  const std::vector<ForgeLibrary> profile{
      {"x:listed:1", server_.url() + "/listed", std::nullopt},
      {"x:empty:1", std::string(""), ForgeLibraryDownloads{ForgeArtifact{"", std::nullopt}}},
  };
  // Only a text that is one bracketed coordinate as a whole is a reference. Anything else comes
  // back unchanged and without an error, including `[a:b]`, which lacks a version, and `[..:b:1]`,
  // which would leave the libraries folder.
  for (const char* text : {"", "[", "[]", "x[a:b:1]", "[a:b:1]x", "abc123", "[a:b]", "--flag", "[..:b:1]"}) {
    auto same = resolve_artifact_ref(context_, text, profile);
    ASSERT_TRUE(same) << text;
    EXPECT_EQ(*same, text);
  }
  // `value_or` turns a failure into a plain mismatch in the report.
  EXPECT_EQ(resolve_artifact_ref(context_, "[x:present:1]", profile).value_or(""),
            lib("x/present/1/present-1.jar").string());
  EXPECT_EQ(resolve_artifact_ref(context_, "[x:listed:1]", profile).value_or(""),
            lib("x/listed/1/listed-1.jar").string());
  EXPECT_EQ(test::read_text(lib("x/listed/1/listed-1.jar")), "listed");
  // The profile does not list this library; the installer's copy is enough.
  EXPECT_EQ(
      resolve_artifact_ref(context_, "[net.minecraftforge:forge:47.2.0:universal]", profile).value_or(""),
      lib("net/minecraftforge/forge/47.2.0/forge-47.2.0-universal.jar").string());
  // Outputs a processor will write: the folder is ready, the file is not there.
  for (const char* output : {"[x:out:1:slim]", "[x:empty:1]", "[x:out:1:mappings@txt]"}) {
    // With no usable source the reference still resolves to its path, and the parent folder is
    // made so that a processor can write there.
    auto path = resolve_artifact_ref(context_, output, profile);
    ASSERT_TRUE(path) << output;
    EXPECT_TRUE(stdfs::is_directory(stdfs::path(*path).parent_path())) << *path;
    EXPECT_FALSE(stdfs::exists(*path)) << *path;
  }
  // The part after `@` replaces the `jar` extension, and the classifier follows the version in the
  // file name.
  EXPECT_EQ(resolve_artifact_ref(context_, "[x:out:1:mappings@txt]", profile).value_or(""),
            lib("x/out/1/out-1-mappings.txt").string());
  // One request in all: the outputs were not looked for in the default repository, which
  // `ensure_library` would have tried.
  EXPECT_EQ(paths(), std::vector<std::string>{"/listed/x/listed/1/listed-1.jar"});
}

}  // namespace
}  // namespace velmora::forge_install
