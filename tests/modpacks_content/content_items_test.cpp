/*
 * The tests here drive the two commands that add an item to a modpack and refresh the side
 * information of its mods. Adding asks a fake server for the project's versions, downloads the
 * picked file into the folder for its type and then records the item. Refreshing searches by title
 * for mods whose sides are unknown and stores what the first matching hit says. Most tests check
 * several places at once: the command's answer, the files on disk, the modpack list in memory and
 * the saved modpacks.json, because a refused or failed step must leave all of them as they were.
 */
#include "modpacks/content/content_items.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/commands.h"
#include "support/fake_server.h"
#include "support/modpack_state.h"

namespace velmora::modpacks {
namespace {

namespace stdfs = std::filesystem;
using test::Reply;

InstalledModpack fabric_pack(const stdfs::path& folder) {
  InstalledModpack pack;
  pack.id = "pack-1";
  pack.title = "Pack";
  pack.version_number = "personnalisé";
  pack.game_version = "1.20.1";
  pack.loader = "fabric";
  pack.loader_version = "0.15.11";
  // This is the root folder of the pack, not its "mods" folder: a mod added to the pack lands in
  // "mods" below it.
  pack.mods_dir = folder.string();
  pack.source = "custom";
  return pack;
}

// Leaves both sides empty and the source as curseforge, which is what makes an item a candidate
// for the refresh. Tests change one field to take an item out.
ModpackContentItem curseforge_mod(std::string id, std::string title) {
  ModpackContentItem item;
  item.id = std::move(id);
  item.title = std::move(title);
  item.project_type = "mod";
  // Reads item.title because the title parameter has already been moved from.
  item.filename = item.title + ".jar";
  item.source = "curseforge";
  return item;
}

class ContentItems : public testing::Test {
 protected:
  // Runs after all members are built, so reset() can already use the directory and the server's
  // address.
  ContentItems() { reset({fabric_pack(dir_ / "data" / "modpacks" / "pack-1")}); }

  // Replaces the whole application state with one holding the given modpacks. Replies registered
  // on the server survive this.
  void reset(std::vector<InstalledModpack> modpacks) {
    state_ = test::modpack_state(dir_, server_.url() + "/v2", std::move(modpacks));
  }

  // Registers both halves of an add: a version list with one version fitting the test pack, and
  // the file it points to. The filename is pasted into the JSON as it is, so a caller must escape
  // it for JSON as well as for C++.
  void list_versions(const std::string& project, const std::string& filename) {
    server_.get("/v2/project/" + project + "/version",
                Reply{200, R"([{"id": "ver1", "version_number": "2.0.1", "game_versions": ["1.20.1"],
                   "loaders": ["fabric"], "files": [{"url": ")" +
                               server_.url() + "/cdn/" + project + R"(", "filename": ")" + filename +
                               R"(", "primary": true}]}])"});
    server_.get("/cdn/" + project, Reply{200, "bytes of " + project, "application/java-archive"});
  }

  // add_item_to_modpack as the page calls it; the modpack as it answers.
  std::expected<InstalledModpack, std::string> add(const std::string& project, const std::string& type,
                                                   const std::string& modpack_id = "pack-1") {
    return test::Commands(*state_).modpack("add_item_to_modpack", {{"modpackId", modpack_id},
                                                                   {"projectId", project},
                                                                   {"projectType", type},
                                                                   {"title", "Un mod"},
                                                                   {"description", "desc"},
                                                                   {"iconUrl", nullptr},
                                                                   {"clientSide", "required"},
                                                                   {"serverSide", nullptr}});
  }

  std::expected<InstalledModpack, std::string> refresh(const std::string& modpack_id) {
    return test::Commands(*state_).modpack("refresh_modpack_side_info", {{"modpackId", modpack_id}});
  }

  // Gives copies in the order of arrival. Callers use at(0) on the result, which throws and so
  // fails the test if the path was never asked.
  std::vector<test::RecordedRequest> requests_to(const std::string& path) const {
    std::vector<test::RecordedRequest> found;
    for (const auto& request : server_.requests())
      if (request.path == path) found.push_back(request);
    return found;
  }

  // The order matters: pack_dir_ is built from dir_, and state_ is destroyed before the server and
  // the directory it was set up with.
  test::TempDir dir_;
  test::FakeServer server_;
  std::unique_ptr<app::AppState> state_;
  const stdfs::path pack_dir_ = dir_ / "data" / "modpacks" / "pack-1";
};

TEST_F(ContentItems, TheFileGoesToItsTypesFolderAndTheItemIsRecorded) {
  struct Case {
    std::string type;
    std::string query;
    std::string folder;
  };
  // The percent-encoded form of ["1.20.1"].
  const std::string game = "game_versions=%5B%221.20.1%22%5D";
  // The loader filter is sent only for the exact type "mod". "Mod" and "plugin" go without it, yet
  // their files still land in "mods", the folder for types that have none of their own.
  const std::vector<Case> cases{
      {"mod", game + "&loaders=%5B%22fabric%22%5D", "mods"},
      {"resourcepack", game, "resourcepacks"},
      {"datapack", game, "datapacks"},
      {"shader", game, "shaderpacks"},
      {"Mod", game, "mods"},
      {"plugin", game, "mods"},
  };
  for (const Case& c : cases) {
    // Each type gets its own project, so requests_to() finds only that type's requests. The pack
    // itself is shared, so items pile up and the new one is at the back.
    const std::string project = "p-" + c.type;
    list_versions(project, c.type + ".jar");
    auto added = add(project, c.type);
    ASSERT_TRUE(added) << c.type << ": " << added.error();
    EXPECT_EQ(requests_to("/v2/project/" + project + "/version").at(0).query, c.query) << c.type;
    EXPECT_TRUE(requests_to("/cdn/" + project).at(0).header("user-agent").find("velmora") ==
                std::string::npos);
    EXPECT_EQ(test::read_text(pack_dir_ / c.folder / (c.type + ".jar")), "bytes of " + project) << c.type;
    const ModpackContentItem& item = added->items.back();
    EXPECT_EQ(item.filename, c.type + ".jar");
    EXPECT_EQ(item.project_type, c.type);
    EXPECT_EQ(item.version_number, "2.0.1");
    EXPECT_EQ(item.source, "modrinth");
    EXPECT_EQ(item.title, "Un mod");
    EXPECT_EQ(item.description, "desc");
    // Null arguments arrive as empty optionals and not as empty strings.
    EXPECT_FALSE(item.icon_url);
    EXPECT_EQ(item.client_side, "required");
    EXPECT_FALSE(item.server_side);
  }
  EXPECT_EQ(state_->modpacks.list().at(0).items.size(), cases.size());
  EXPECT_NE(test::read_text(dir_ / "config" / "modpacks.json").find("\"shader.jar\""), std::string::npos);
}

TEST_F(ContentItems, AddingOneProjectTwiceGivesTwoItemsAndOneFile) {
  list_versions("sodium", "sodium.jar");
  auto first = add("sodium", "mod");
  auto second = add("sodium", "mod");
  ASSERT_TRUE(first && second);
  ASSERT_EQ(second->items.size(), 2u);
  // Ids belong to the item, not to the project, so both entries can be told apart although they
  // share one file.
  EXPECT_NE(second->items[0].id, second->items[1].id);
  EXPECT_EQ(std::distance(stdfs::directory_iterator(pack_dir_ / "mods"), stdfs::directory_iterator()), 1);
}

TEST_F(ContentItems, APickedNameThatIsNoPlainNameWritesNothing) {
  // The backslash name is unescaped twice: C++ turns it into ..\\x.jar and the JSON reader into
  // ..\x.jar. The rest cover a parent step, a subfolder, a bare "..", an absolute path and an
  // empty name.
  for (const std::string name : {"../x.jar", "sub/x.jar", "..\\\\x.jar", "..", "/tmp/x.jar", ""}) {
    // Forgets the requests of the previous name, so the check for downloads below speaks for this
    // one alone.
    server_.clear_requests();
    list_versions("evil", name);
    auto added = add("evil", "mod");
    ASSERT_FALSE(added) << name;
    EXPECT_EQ(added.error().rfind("erreur disque: ", 0), 0u) << added.error();
    // The name is judged before the download starts, so a refused file costs no transfer.
    EXPECT_TRUE(requests_to("/cdn/evil").empty()) << name;
  }
  // Not even an empty "mods" folder may be left behind. The count that follows looks one level up,
  // where a stray temporary file or folder next to the pack would show as a second entry.
  EXPECT_TRUE(stdfs::is_empty(pack_dir_));
  EXPECT_EQ(std::distance(stdfs::directory_iterator(pack_dir_.parent_path()), stdfs::directory_iterator()),
            1);
  EXPECT_FALSE(stdfs::exists(dir_ / "config" / "modpacks.json"));
  EXPECT_TRUE(state_->modpacks.list().at(0).items.empty());
}

TEST_F(ContentItems, AFolderReachedThroughALinkIsTheDiskErrorAndNothingGoesThere) {
  list_versions("sodium", "sodium.jar");
  stdfs::create_directories(dir_ / "outside");
  // The "mods" folder is a link here, so a plain write to pack-1/mods/sodium.jar would end up in
  // "outside".
  stdfs::create_directory_symlink(dir_ / "outside", pack_dir_ / "mods");
  auto added = add("sodium", "mod");
  ASSERT_FALSE(added);
  EXPECT_TRUE(added.error().starts_with("erreur disque: ")) << added.error();
  EXPECT_TRUE(stdfs::is_empty(dir_ / "outside"));
  EXPECT_TRUE(state_->modpacks.list().at(0).items.empty());

  // A record naming a folder outside the modpacks folder is refused the same way.
  InstalledModpack foreign = fabric_pack(dir_ / "outside");
  reset({foreign});
  added = add("sodium", "mod");
  ASSERT_FALSE(added);
  // The longer prefix shows that the pack's folder itself was refused, rather than a folder inside
  // it.
  EXPECT_TRUE(added.error().starts_with("erreur disque: le dossier du modpack ")) << added.error();
  EXPECT_TRUE(stdfs::is_empty(dir_ / "outside"));
}

TEST_F(ContentItems, AnErrorStatusFromTheDownloadKeepsAndRecordsNothing) {
  list_versions("gone", "gone.jar");
  // Replaces the good file registered by list_versions(), so the versions resolve and only the
  // download fails. The error page must not be saved under the jar's name.
  server_.get("/cdn/gone", Reply{404, "<html>not found</html>", "text/html"});
  auto added = add("gone", "mod");
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), "erreur réseau: HTTP status client error (404 Not Found) for url (" +
                               server_.url() + "/cdn/gone)");
  EXPECT_FALSE(stdfs::exists(pack_dir_ / "mods" / "gone.jar"));
  EXPECT_TRUE(state_->modpacks.list().at(0).items.empty());
  EXPECT_FALSE(stdfs::exists(dir_ / "config" / "modpacks.json"));
}

// The version file's announced size bounds its download: an endless body
// stops at the first byte past it and leaves nothing in the folder.
TEST_F(ContentItems, AnEndlessFileStopsPastItsAnnouncedSize) {
  server_.get(
      "/v2/project/endless/version",
      Reply{200, R"([{"id": "ver1", "version_number": "1", "game_versions": ["1.20.1"], "loaders": ["fabric"],
                 "files": [{"url": ")" +
                     server_.url() + R"(/cdn/endless", "filename": "endless.jar",
                 "primary": true, "size": 300000}]}])"});
  // The body never ends by itself, so the add can only return if the 300000 bytes announced above
  // are enforced while reading.
  server_.get("/cdn/endless", test::endless_reply("application/java-archive"));
  auto added = add("endless", "mod");
  ASSERT_FALSE(added);
  // The match stops before the received count, so the test doesn't depend on how many bytes had
  // come in when the transfer was cut.
  EXPECT_TRUE(added.error().starts_with("erreur réseau: taille inattendue pour " + server_.url() +
                                        "/cdn/endless (attendue 300000 octets, reçue "))
      << added.error();
  EXPECT_TRUE(stdfs::is_empty(pack_dir_));
  EXPECT_EQ(std::distance(stdfs::directory_iterator(pack_dir_.parent_path()), stdfs::directory_iterator()),
            1);
  EXPECT_TRUE(state_->modpacks.list().at(0).items.empty());
}

// An address of another scheme says so, and nothing is read or written.
TEST_F(ContentItems, AFileAddressOfAnotherSchemeIsRefusedByName) {
  // The file really exists, so the refusal can't be mistaken for a file that wasn't found.
  test::write_text(dir_ / "secret.txt", "secret");
  const std::string local = "file://" + (dir_ / "secret.txt").string();
  server_.get(
      "/v2/project/local/version",
      Reply{200, R"([{"id": "ver1", "version_number": "1", "game_versions": ["1.20.1"], "loaders": ["fabric"],
                 "files": [{"url": ")" +
                     local + R"(", "filename": "local.jar", "primary": true}]}])"});
  auto added = add("local", "mod");
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), "erreur réseau: adresse non prise en charge (" + local + ")");
  EXPECT_FALSE(stdfs::exists(pack_dir_ / "mods" / "local.jar"));
  EXPECT_TRUE(state_->modpacks.list().at(0).items.empty());
}

TEST_F(ContentItems, UnknownModpackAsksNothing) {
  // The modpack is looked up before anything is sent, for both commands.
  EXPECT_EQ(add("sodium", "mod", "nope").error(), "modpack introuvable");
  EXPECT_EQ(refresh("nope").error(), "modpack introuvable");
  EXPECT_EQ(server_.request_count(), 0u);
}

// The file is put in place and the item stored in one step that a deletion
// cannot split: once the record is gone, neither comes.
TEST_F(ContentItems, AModpackDeletedDuringTheDownloadGetsNeitherFileNorItem) {
  list_versions("late", "late.jar");
  // The record is removed while the command is waiting for this reply, after its first lookup has
  // succeeded. Only a second check after the download can notice it.
  server_.on("GET", "/cdn/late", [this](const test::RecordedRequest&) {
    EXPECT_TRUE(state_->modpacks.remove("pack-1"));
    return Reply{200, "late bytes", "application/java-archive"};
  });
  EXPECT_EQ(add("late", "mod").error(), "modpack introuvable");
  EXPECT_FALSE(stdfs::exists(pack_dir_ / "mods" / "late.jar"));
  EXPECT_EQ(std::distance(stdfs::directory_iterator(pack_dir_.parent_path()), stdfs::directory_iterator()),
            1);
  EXPECT_TRUE(state_->modpacks.list().empty());
}

TEST_F(ContentItems, NoFittingVersionIsTheNoVersionText) {
  // A successful answer with an empty list is a case of its own, with its own text and no network
  // error.
  server_.get("/v2/project/old/version", Reply{200, "[]"});
  EXPECT_EQ(add("old", "mod").error(), "aucune version disponible pour ce modpack");
}

std::string hits(const std::vector<std::string>& entries) {
  std::string list;
  for (const std::string& entry : entries) list += (list.empty() ? "" : ",") + entry;
  return R"({"hits": [)" + list + "]}";
}

// The sides argument is raw JSON added after the last field, so it must start with a comma or be
// empty.
std::string hit(const std::string& title, const std::string& sides) {
  return R"({"project_id": "x", "title": ")" + title +
         R"(", "description": "", "author": "a", "downloads": 1)" + sides + "}";
}

TEST_F(ContentItems, RefreshStoresTheSidesOfTheFirstMatchingHit) {
  InstalledModpack pack = fabric_pack(pack_dir_);
  pack.items = {curseforge_mod("i1", "Just Enough Items"), curseforge_mod("i2", "Caf\xC3\xA9"),
                curseforge_mod("i3", "Sideless")};
  // Borrows the curseforge helper and changes only the source, which takes this item out of the
  // search.
  ModpackContentItem modrinth_item = curseforge_mod("i4", "Sodium");
  modrinth_item.source = "modrinth";
  pack.items.push_back(modrinth_item);
  reset({pack});
  // Three answers for three situations. For "Just", "JEI" doesn't match, the second hit matches
  // once its outer space, its tab and its case are ignored, and the exact title after it comes too
  // late. For "Caf", the unaccented title is no match. "Sideless" matches but brings no sides.
  server_.on("GET", "/v2/search", [](const test::RecordedRequest& request) {
    if (request.query.rfind("query=Just", 0) == 0)
      return Reply{
          200,
          hits({hit("JEI", R"(, "client_side": "optional")"),
                hit(" just ENOUGH items\\t", R"(, "client_side": "required", "server_side": "optional")"),
                hit("Just Enough Items", R"(, "client_side": "unsupported")")})};
    if (request.query.rfind("query=Caf", 0) == 0)
      return Reply{200, hits({hit("Cafe", R"(, "client_side": "required")")})};
    return Reply{200, hits({hit("Sideless", "")})};
  });

  auto refreshed = refresh("pack-1");
  ASSERT_TRUE(refreshed) << refreshed.error();
  // Four items but three searches: the modrinth one is never looked up.
  EXPECT_EQ(server_.request_count(), 3u);
  const auto search = server_.requests().at(0);
  EXPECT_EQ(search.query,
            "query=Just+Enough+Items&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22versions%3A1.20.1%22%"
            "5D%2C%5B%"
            "22categories%3Afabric%22%5D%5D&limit=20");
  EXPECT_EQ(refreshed->items[0].client_side, "required");
  EXPECT_EQ(refreshed->items[0].server_side, "optional");
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_FALSE(refreshed->items[i].client_side) << i;
    EXPECT_FALSE(refreshed->items[i].server_side) << i;
  }
  // The answer and the stored pack must be equal, so the page never shows sides that weren't kept.
  EXPECT_EQ(state_->modpacks.list().at(0), *refreshed);
  EXPECT_TRUE(stdfs::exists(dir_ / "config" / "modpacks.json"));
}

TEST_F(ContentItems, RefreshWithNothingToLookUpSendsAndWritesNothing) {
  InstalledModpack pack = fabric_pack(pack_dir_);
  ModpackContentItem sided = curseforge_mod("i1", "JEI");
  // One known side is enough to skip an item. The other two are skipped for their type and their
  // source, so each item tests one condition.
  sided.server_side = "optional";
  ModpackContentItem pack_of_textures = curseforge_mod("i2", "Faithful");
  pack_of_textures.project_type = "resourcepack";
  ModpackContentItem modrinth_item = curseforge_mod("i3", "Sodium");
  modrinth_item.source = "modrinth";
  pack.items = {sided, pack_of_textures, modrinth_item};
  reset({pack});
  auto refreshed = refresh("pack-1");
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(*refreshed, pack);
  EXPECT_EQ(server_.request_count(), 0u);
  // The file doesn't exist before the first save, so its absence proves that nothing was written.
  EXPECT_FALSE(stdfs::exists(dir_ / "config" / "modpacks.json"));
}

TEST_F(ContentItems, RefreshWhenTheSearchFailsStoresNothing) {
  InstalledModpack pack = fabric_pack(pack_dir_);
  pack.items = {curseforge_mod("i1", "JEI")};
  reset({pack});
  server_.get("/v2/search", Reply{500, "oops", "text/plain"});
  auto refreshed = refresh("pack-1");
  // A failed search is not an error for the caller: the command succeeds and answers with the pack
  // unchanged.
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(*refreshed, pack);
  EXPECT_FALSE(stdfs::exists(dir_ / "config" / "modpacks.json"));
}

TEST(TitlesMatch, OnlyOuterSpaceAndAsciiCaseAreFolded) {
  struct Case {
    std::string a, b;
    bool match;
  };
  // Only the ends are trimmed, so a doubled space inside a title still counts as a difference, and
  // so does punctuation. A blank title trims down to the empty one and matches it.
  const std::vector<Case> cases{
      {"Sodium", "sodium", true},
      {"  Sodium\n", "SODIUM", true},
      {"\xC2\xA0Sodium\xE3\x80\x80", "Sodium", true},  // no-break and ideographic spaces
      {"Caf\xC3\xA9", "Cafe", false},
      {"Caf\xC3\xA9", "CAF\xC3\x89", false},  // no case folding beyond ASCII
      {"Just Enough", "Just  Enough", false},
      {"Sodium!", "Sodium", false},
      {"", "  ", true},
  };
  for (const Case& c : cases) EXPECT_EQ(titles_match(c.a, c.b), c.match) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace velmora::modpacks
