// The games before 1.7.3 read their assets by name: the install gives every
// object of such an index its name, from the real indexes' own names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/crypto/digest.h"
#include "support/fake_server.h"
#include "support/served_index.h"
#include "support/temp_dir.h"
#include "versions/installer.h"
#include "versions/version_document.h"

namespace velmora::versions {
namespace {

namespace fsys = std::filesystem;
using test::FakeServer;
using test::Reply;

// Lists whatever is not a folder, in the order the directory iterator happens to give, so a caller
// must not depend on order. A missing root makes the iterator throw.
std::vector<std::string> files_under(const fsys::path& root) {
  std::vector<std::string> out;
  for (const auto& entry : fsys::recursive_directory_iterator(root))
    if (!entry.is_directory()) out.push_back(fsys::relative(entry.path(), root).generic_string());
  return out;
}

// stat follows symbolic links, so equal numbers mean that two names reach one file, whatever kind
// of link joins them. If stat fails, the expectation records it and 0 comes back from the zeroed
// struct.
ino_t inode(const fsys::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

// One version, "old-1", with no library, whose asset index is a real index
// with its flags and its names (the first `keep` of them; served_index.h).
struct OldVersion {
  FakeServer server;
  // Written into the version document as the asset index's id; the folder expected under
  // "assets/virtual" bears the same name.
  std::string index_id;
  // A test edits this and `bodies` before publish(), which serializes it; a later edit would not
  // reach the server. An object added here needs its body in `bodies` too, since the replies are
  // registered from there.
  json::Value index;
  std::map<std::string, std::string> bodies;  // object name -> body

  OldVersion(const std::string& fixture, std::string id, std::size_t keep = SIZE_MAX)
      : index_id(std::move(id)) {
    test::ServedIndex served = test::served_index(fixture, keep);
    index = std::move(served.index);
    bodies = std::move(served.bodies);
  }

  // Registers the chain an install follows: manifest, version document, client jar, asset index,
  // objects. The addresses are built on the fake server's own, and the client's digest is computed
  // from the very body served, so the two agree. An object is served under a path derived from its
  // body, not from its name.
  void publish() {
    const std::string base = server.url();
    const json::Value manifest = {
        {"versions", json::Value::array({{{"id", "old-1"},
                                          {"type", "old_alpha"},
                                          {"url", base + "/v/old-1.json"},
                                          {"releaseTime", "2010-06-30T00:00:00+00:00"}}})}};
    const std::string client = "client jar";
    const json::Value document = {
        {"id", "old-1"},
        {"mainClass", "net.minecraft.launchwrapper.Launch"},
        {"assetIndex", {{"id", index_id}, {"url", base + "/indexes/index.json"}}},
        {"downloads", {{"client", {{"url", base + "/client.jar"}, {"sha1", crypto::sha1_hex(client)}}}}},
        {"libraries", json::Value::array()}};
    server.get("/mc/game/version_manifest_v2.json", Reply{200, json::compact(manifest)});
    server.get("/v/old-1.json", Reply{200, json::compact(document)});
    server.get("/client.jar", Reply{200, client, "application/java-archive"});
    server.get("/indexes/index.json", Reply{200, json::compact(index)});
    for (const auto& [name, body] : bodies)
      server.get("/assets/" + test::ServedIndex::object_path(body),
                 Reply{200, body, "application/octet-stream"});
  }

  // Starts from the defaults and redirects two services to the fake server. The "/assets" ending
  // must match the prefix under which publish() registers the objects.
  services::Services services() const {
    services::Services services = services::Services::defaults();
    services.game_meta = server.url();
    services.game_assets = server.url() + "/assets";
    return services;
  }

  // May be called again on the same `game` folder: what the first call left on disk, and what the
  // test then damaged, is the second call's starting point.
  std::expected<InstalledVersion, VersionError> install(const fsys::path& game) {
    return ensure_version_installed(nullptr, services(), game, "old-1");
  }

  // The object's place by digest. The name serves only to look up the body, and `at` throws for a
  // name that is not in `bodies`.
  fsys::path object(const fsys::path& game, const std::string& name) const {
    return game / "assets" / "objects" / test::ServedIndex::object_path(bodies.at(name));
  }
};

TEST(AssetIndexFlags, TheRealIndexesSayHowTheirGamesReadThem) {
  const struct {
    const char* index;
    bool is_virtual;
    bool map_to_resources;
  } cases[] = {{"legacy", true, false}, {"pre-1.6", false, true}, {"17", false, false}};
  for (const auto& c : cases) {
    auto read = read_asset_index(
        test::read_text(test::fixture(std::string("game/assets/indexes/") + c.index + ".json")));
    ASSERT_TRUE(read) << c.index << ": " << read.error().text();
    EXPECT_EQ(read->is_virtual, c.is_virtual) << c.index;
    EXPECT_EQ(read->map_to_resources, c.map_to_resources) << c.index;
  }
  // A text is not taken for a boolean, even when it reads "true". The column is that of the
  // value's closing quote: the value opens at column 28 and its six characters end at 33.
  auto refused = read_asset_index(R"({"objects": {}, "virtual": "true"})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "invalid type: string \"true\", expected a boolean at line 1 column 33");
}

struct NamedCase {
  const char* fixture;  // the real index whose flags and names are served
  const char* id;
  // When false, the test erases both flags from the index before publishing it, and expects no
  // named folder at all.
  bool by_name;
  bool to_resources;
  std::size_t keep = SIZE_MAX;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const NamedCase& c, std::ostream* out) { *out << c.fixture; }

class AssetsByName : public testing::TestWithParam<NamedCase> {};

// Every object has its name under "--assetsDir" (and, for the oldest games,
// in "resources"); a second install puts back only what is missing.
TEST_P(AssetsByName, EveryObjectHasItsNameAndASecondInstallMendsOnlyWhatIsMissing) {
  const NamedCase& c = GetParam();
  OldVersion version(c.fixture, c.id, c.keep);
  if (!c.by_name) {
    version.index.erase("virtual");
    version.index.erase("map_to_resources");
  }
  version.publish();
  test::TempDir dir;
  const fsys::path game = dir / "game";
  auto installed = version.install(game);
  ASSERT_TRUE(installed) << installed.error().text();
  // This stays the root of the digest store in both modes; the folder of names is reported apart,
  // in named_assets_dir.
  EXPECT_EQ(installed->assets_dir, game / "assets");
  if (!c.by_name) {
    EXPECT_FALSE(installed->named_assets_dir);
    EXPECT_FALSE(fsys::exists(game / "assets" / "virtual"));
    EXPECT_FALSE(fsys::exists(game / "resources"));
    return;
  }
  const fsys::path named = game / "assets" / "virtual" / c.id;
  ASSERT_EQ(installed->named_assets_dir, named);
  for (const auto& [name, body] : version.bodies) {
    ASSERT_EQ(test::read_text(named / name), body) << name;
    EXPECT_EQ(inode(named / name), inode(version.object(game, name))) << name;  // a link, not a copy
    if (!c.to_resources) continue;
    ASSERT_EQ(test::read_text(game / "resources" / name), body) << name;
    // The resource must be a copy: the game may rewrite it, and a write through a shared inode
    // would also change the object kept under its digest.
    EXPECT_NE(inode(game / "resources" / name), inode(version.object(game, name))) << name;
  }
  EXPECT_EQ(fsys::exists(game / "resources"), c.to_resources);

  // A name gone, and (oldest games) a resource the game rewrote at the same
  // size and one of another size.
  const std::string gone = version.bodies.begin()->first;
  // The map is ordered by name, so the three picks are its first three names and differ from one
  // another. A fixture with fewer than three objects would send std::next past the end.
  const std::string same_size = std::next(version.bodies.begin())->first;
  const std::string other_size = std::next(version.bodies.begin(), 2)->first;
  fsys::remove(named / gone);
  // A resource is judged by its size: these bytes have the object's length and are left alone,
  // while the 36 bytes written below are replaced. That check needs an object whose size is not
  // 36.
  const std::string rewritten(version.bodies[same_size].size(), 'x');
  if (c.to_resources) {
    test::write_text(game / "resources" / same_size, rewritten);
    test::write_text(game / "resources" / other_size, "longer than the object it stands for");
  }
  version.server.clear_requests();
  auto again = version.install(game);
  ASSERT_TRUE(again) << again.error().text();
  // Manifest, version document and asset index are fetched again, but neither the client jar nor
  // an object: the missing name is restored from the object already on disk.
  EXPECT_EQ(version.server.request_count(), 3u);  // the documents and the index
  EXPECT_EQ(test::read_text(named / gone), version.bodies[gone]);
  EXPECT_EQ(inode(named / gone), inode(version.object(game, gone)));
  if (c.to_resources) {
    EXPECT_EQ(test::read_text(game / "resources" / same_size), rewritten);
    EXPECT_EQ(test::read_text(game / "resources" / other_size), version.bodies[other_size]);
  }
}

// The last row serves the first 20 objects of the "legacy" index under another id, and the test
// strips its flags, so the same names must then have no effect.
INSTANTIATE_TEST_SUITE_P(Indexes, AssetsByName,
                         testing::Values(NamedCase{"legacy", "legacy", true, false},
                                         NamedCase{"pre-1.6", "pre-1.6", true, true},
                                         NamedCase{"legacy", "1.7.10", false, false, 20}),
                         [](const testing::TestParamInfo<NamedCase>& info) {
                           // GoogleTest needs unique names made of letters and digits, so a
                           // fixture name such as "pre-1.6" could not be used directly.
                           return info.param.by_name
                                      ? std::string(info.param.to_resources ? "Pre16" : "Legacy")
                                      : std::string("ByDigest");
                         });

// The index id and the names come from outside: one that would leave its
// folder fails the install, and nothing is named anywhere.
TEST(AssetsByName, ANameThatWouldLeaveItsFolderFailsTheInstall) {
  const std::string long_step(300, 'n');
  // An id must be a single component: "a/b" is refused although it stays inside. A backslash
  // counts as a separator too, even though Linux allows it within a file name.
  const struct {
    const char* fixture;
    std::string id;
    std::string name;  // added to the index, when not empty
    std::string text;
  } cases[] = {
      {"legacy", "../../../escape", "", "nom refusé, il sortirait de son dossier: \"../../../escape\""},
      {"legacy", "a/b", "", "nom refusé, il sortirait de son dossier: \"a/b\""},
      {"legacy", "legacy", "../../../../outside.txt",
       "nom refusé, il sortirait de son dossier: \"../../../../outside.txt\""},
      {"pre-1.6", "pre-1.6", "sound/../../../../../outside.ogg",
       "nom refusé, il sortirait de son dossier: \"sound/../../../../../outside.ogg\""},
      {"pre-1.6", "pre-1.6", "/tmp/outside.ogg",
       "nom refusé, il sortirait de son dossier: \"/tmp/outside.ogg\""},
      {"legacy", "legacy", "sound\\..\\..\\..\\..\\outside",
       "nom refusé, il sortirait de son dossier: \"sound\\..\\..\\..\\..\\outside\""},
      {"legacy", "legacy", "sound/" + long_step + ".ogg",
       "nom trop long (255 octets au plus): \"" + long_step.substr(0, 64) + "…\""},
  };
  for (const auto& c : cases) {
    OldVersion version(c.fixture, c.id, 3);
    if (!c.name.empty()) {
      const std::string body = "planted";
      // The planted object has a correct digest and is served like the others, so its name is the
      // one thing left that can fail the install.
      version.index["objects"][c.name] = {{"hash", crypto::sha1_hex(body)}, {"size", body.size()}};
      version.bodies[c.name] = body;
    }
    version.publish();
    test::TempDir dir;
    auto installed = version.install(dir / "game");
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.error().text(), "erreur de parsing: index des assets invalide: " + c.text);
    for (const std::string& file : files_under(dir.path())) EXPECT_TRUE(file.starts_with("game/")) << file;
    // Three ordinary names are served beside the planted one, yet no folder exists for them: the
    // names are judged before the first is placed.
    EXPECT_FALSE(fsys::exists(dir / "game" / "assets" / "virtual")) << c.name;
    EXPECT_FALSE(fsys::exists(dir / "game" / "resources")) << c.name;
  }
}

}  // namespace
}  // namespace velmora::versions
