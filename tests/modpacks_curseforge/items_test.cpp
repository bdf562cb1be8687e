/*
 * Runs the add_curseforge_item_to_modpack command against a loopback server that plays the
 * CurseForge API, the Modrinth search and the download host, then checks the requests sent, the
 * files written and the items recorded. The fixture seeds the state with one fabric pack; a test
 * usually calls offer to publish a file reply, then add to run the command. Refusals are compared
 * with the French error text, so that wording is part of what is checked. The last test needs no
 * server and covers browser_url alone.
 */
#include "modpacks/curseforge/items.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modpacks/curseforge/client.h"
#include "support/commands.h"
#include "support/fake_server.h"
#include "support/modpack_state.h"

namespace velmora::modpacks {
namespace {

namespace stdfs = std::filesystem;
using test::Reply;

constexpr const char* key = "$2a$10$abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ012";
// SHA-1 of "jar bytes".
constexpr const char* jar_sha1 = "01c56e3ae46c962debe4976038d5ba38d1e61ef7";

// The id has to match the default modpackId of add, and the game version and loader are what the
// expected file queries are built from.
InstalledModpack fabric_pack(const stdfs::path& folder) {
  InstalledModpack pack;
  pack.id = "pack-1";
  pack.title = "Pack";
  pack.version_number = "1.0";
  pack.game_version = "1.20.1";
  pack.loader = "fabric";
  pack.loader_version = "0.15.11";
  pack.mods_dir = folder.string();
  pack.source = "curseforge";
  return pack;
}

// Binary mode keeps the bytes unchanged for the comparison. A file that cannot be opened reads as
// an empty string, so a missing download shows up as a mismatch rather than an exception.
std::string read_file(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CurseForgeItems : public testing::Test {
 protected:
  // Every base address set here points at the one server_, so a request_count of zero covers
  // CurseForge, Modrinth and downloads together.
  CurseForgeItems() {
    services::Services services = services::Services::defaults();
    services.curseforge_api = server_.url();
    services.curseforge_api_key = key;
    services.modrinth_api = server_.url() + "/v2";
    state_ = test::modpack_state(dir_, std::move(services), {fabric_pack(pack_dir_)});
    // The title differs from the "Sodium" sent by add in case and surrounding spaces, yet the
    // fabric mod test expects this hit's sides.
    server_.get("/v2/search",
                Reply{200, R"({"hits": [{"project_id": "P", "title": " sodium ", "description": "d",
        "author": "a", "downloads": 1, "client_side": "required", "server_side": "unsupported"}]})"});
    server_.get("/cdn/file.jar", Reply{200, "jar bytes", "application/java-archive"});
  }

  // The arguments are pasted into the JSON as they stand: file_name must already be escaped, url
  // is a whole JSON value (null, or a string with its own quotes), and extra starts with a comma.
  // The loops below rely on a later call replacing the earlier reply.
  void offer(const std::string& file_name, const std::string& url, const std::string& extra = "") {
    server_.get("/v1/mods/306/files",
                Reply{200, R"({"data": [{"fileName": ")" + file_name +
                               R"(", "displayName": "Sodium 0.5", "downloadUrl": )" + url + extra + "}]}"});
  }

  // add_curseforge_item_to_modpack as the page calls it; the modpack as it answers.
  std::expected<InstalledModpack, std::string> add(const std::string& project_id, const std::string& type,
                                                   const std::string& modpack_id = "pack-1") {
    return test::Commands(*state_).modpack("add_curseforge_item_to_modpack", {{"modpackId", modpack_id},
                                                                              {"projectId", project_id},
                                                                              {"projectType", type},
                                                                              {"title", "Sodium"},
                                                                              {"description", "desc"},
                                                                              {"iconUrl", nullptr}});
  }

  // Matches on the path alone; the query string is a separate field, which the tests compare on
  // its own.
  std::vector<test::RecordedRequest> requests_to(const std::string& path) const {
    std::vector<test::RecordedRequest> found;
    for (const auto& r : server_.requests())
      if (r.path == path) found.push_back(r);
    return found;
  }

  // The quotes are part of the result because offer expects a complete JSON value.
  std::string cdn() const { return "\"" + server_.url() + "/cdn/file.jar\""; }

  // Declaration order matters: pack_dir_ is built from dir_, and state_, declared last, is
  // destroyed before the server and the folder it uses.
  test::TempDir dir_;
  test::FakeServer server_;
  const stdfs::path pack_dir_ = dir_ / "data" / "modpacks" / "pack-1";
  std::unique_ptr<app::AppState> state_;
};

TEST_F(CurseForgeItems, ProjectIdsThatDoNotParseAreRefusedBeforeAnything) {
  // The last id is 2^64, one more than an unsigned 64-bit number holds. Spaces are not trimmed,
  // and a sign without digits is no number.
  for (const char* id : {"abc", "", "-5", "+", " 306", "3 06", "18446744073709551616"}) {
    auto refused = add(id, "mod");
    ASSERT_FALSE(refused) << id;
    EXPECT_EQ(refused.error(), "id de mod CurseForge invalide") << id;
  }
  EXPECT_EQ(server_.request_count(), 0u);
  // A leading plus and leading zeros are accepted, and the largest 64-bit value still parses.
  EXPECT_EQ(parse_curseforge_id("+306"), 306u);
  EXPECT_EQ(parse_curseforge_id("0306"), 306u);
  EXPECT_EQ(parse_curseforge_id("18446744073709551615"), 18446744073709551615u);
}

TEST_F(CurseForgeItems, AFabricModGoesIntoModsWithItsSides) {
  offer("sodium.jar", cdn(), R"(, "hashes": [{"value": ")" + std::string(jar_sha1) + R"(", "algo": 1}])");
  // The request is expected under /v1/mods/306, so the path carries the parsed number, not the
  // text "+306".
  auto stored = add("+306", "mod");
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(requests_to("/v1/mods/306/files").at(0).query, "pageSize=1&gameVersion=1.20.1&modLoaderType=4");
  const auto download = requests_to("/cdn/file.jar");
  ASSERT_EQ(download.size(), 1u);
  // The API key must not travel with the download, which is a separate request from the API call.
  EXPECT_EQ(download[0].headers.count("x-api-key"), 0u);
  EXPECT_EQ(read_file(pack_dir_ / "mods" / "sodium.jar"), "jar bytes");
  ASSERT_EQ(stored->items.size(), 1u);
  const ModpackContentItem& item = stored->items[0];
  EXPECT_EQ(item.title, "Sodium");
  EXPECT_EQ(item.filename, "sodium.jar");
  EXPECT_EQ(item.source, "curseforge");
  EXPECT_EQ(item.version_number, "Sodium 0.5");
  EXPECT_EQ(item.description, "desc");
  EXPECT_EQ(item.client_side, "required");
  EXPECT_EQ(item.server_side, "unsupported");
  EXPECT_EQ(state_->modpacks.list().at(0).items.size(), 1u);
}

TEST_F(CurseForgeItems, OtherTypesHaveNoLoaderFilterAndNoSides) {
  struct Case {
    std::string type;
    std::string folder;
  };
  // The type is matched exactly: "Mod" and "modpack" land in the mods folder but get neither the
  // loader filter nor the side lookup that "mod" gets.
  for (const Case& c :
       std::vector<Case>{{"resourcepack", "resourcepacks"}, {"modpack", "mods"}, {"Mod", "mods"}}) {
    // Without this, at(0) below would read the request of the first round again.
    server_.clear_requests();
    offer("pack.zip", cdn());
    auto stored = add("306", c.type);
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(requests_to("/v1/mods/306/files").at(0).query, "pageSize=1&gameVersion=1.20.1") << c.type;
    EXPECT_TRUE(requests_to("/v2/search").empty()) << c.type;
    EXPECT_TRUE(stdfs::exists(pack_dir_ / c.folder / "pack.zip")) << c.type;
    EXPECT_EQ(stored->items.back().client_side, std::nullopt);
  }
}

TEST_F(CurseForgeItems, RefusedFilesWriteAndRecordNothing) {
  struct Case {
    std::string file_name;
    std::string url;
    std::string extra;
    std::string text_start;
  };
  // In turn: no download address, three names containing a path separator, a missing file, and a
  // file whose bytes do not match the announced hash. The doubled escaping in the fourth name
  // yields a\b.jar once the JSON is decoded.
  const std::vector<Case> cases{
      {"a.jar", "null", "",
       "fichier .mrpack invalide: téléchargement tiers désactivé par l'auteur pour ce fichier"},
      {"../a.jar", cdn(), "", "erreur disque: "},
      {"sub/a.jar", cdn(), "", "erreur disque: "},
      {"a\\\\b.jar", cdn(), "", "erreur disque: "},
      {"a.jar", "\"" + server_.url() + "/cdn/missing.jar\"", "", "erreur réseau: "},
      {"a.jar", cdn(), R"(, "hashes": [{"value": "0000000000000000000000000000000000000000", "algo": 1}])",
       "erreur réseau: empreinte SHA-1 inattendue"},
  };
  for (const Case& c : cases) {
    offer(c.file_name, c.url, c.extra);
    auto refused = add("306", "mod");
    ASSERT_FALSE(refused) << c.file_name;
    EXPECT_TRUE(refused.error().starts_with(c.text_start)) << refused.error();
  }
  // The last case does serve its bytes under this name, so a file here would mean a download was
  // kept despite its wrong hash.
  EXPECT_FALSE(stdfs::exists(pack_dir_ / "mods" / "a.jar"));
  EXPECT_FALSE(stdfs::exists(dir_ / "data" / "modpacks" / "a.jar"));
  EXPECT_TRUE(state_->modpacks.list().at(0).items.empty());
}

TEST_F(CurseForgeItems, AFolderReachedThroughALinkIsTheDiskErrorAndNothingGoesThere) {
  offer("sodium.jar", cdn());
  stdfs::create_directories(dir_ / "outside");
  // The pack's mods folder becomes a link to a folder outside the pack.
  stdfs::create_directory_symlink(dir_ / "outside", pack_dir_ / "mods");
  auto refused = add("306", "mod");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("erreur disque: ")) << refused.error();
  EXPECT_TRUE(stdfs::is_empty(dir_ / "outside"));
  // The link is refused before the download starts, not when the file is written.
  EXPECT_TRUE(requests_to("/cdn/file.jar").empty());
  EXPECT_TRUE(state_->modpacks.list().at(0).items.empty());
}

TEST_F(CurseForgeItems, AnUnknownModpackSendsNothing) {
  EXPECT_EQ(add("306", "mod", "nope").error(), "modpack introuvable");
  // With both arguments wrong, the id error wins: the id is parsed before the modpack is looked
  // up.
  EXPECT_EQ(add("abc", "mod", "nope").error(), "id de mod CurseForge invalide");
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST(BrowserUrl, EncodesWhatABrowserEncodes) {
  struct Case {
    std::string in;
    std::string out;
  };
  // An existing %20 is not encoded twice, and brackets and plus signs stay as they are. Non-ASCII
  // text is encoded byte by byte, so the two bytes C3 A9 become %C3%A9.
  const std::vector<Case> cases{
      {"https://edge.forgecdn.net/files/1/2/My Mod [1.20].jar",
       "https://edge.forgecdn.net/files/1/2/My%20Mod%20[1.20].jar"},
      {"http://h/a%20b+c", "http://h/a%20b+c"},
      {"http://h/\"q'<>{}`", "http://h/%22q%27%3C%3E%7B%7D%60"},
      {"http://h/\x01\x7F\xC3\xA9", "http://h/%01%7F%C3%A9"},
  };
  for (const Case& c : cases) EXPECT_EQ(browser_url(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace velmora::modpacks
