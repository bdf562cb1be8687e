/*
 * Drives the CurseForge import and install commands inside the test process, against one loopback
 * server that plays the CurseForge API, the Modrinth API and the CDN. A test registers replies,
 * builds a zip or publishes one, calls the command as the page would, and reads the JSON answer
 * back into an outcome. It then compares that outcome with the progress texts, the recorded
 * requests, the pack folders on disk and the store. Replies must be in place before the command
 * asks for them, and cases in a loop register a path again to change its reply. State, store and
 * recorder last for a whole test, so repeated imports add up. The install fixture builds on the
 * import one and adds the step that finds and downloads the archive by project id.
 */
#include "modpacks/curseforge/import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "modpacks/curseforge/archive_sources.h"
#include "modpacks/store/folders.h"
#include "modpacks/store/store.h"
#include "platform/crypto/digest.h"
#include "platform/fs/fd.h"
#include "support/commands.h"
#include "support/damaged_store_starts.h"
#include "support/descriptor_limit.h"
#include "support/fake_server.h"
#include "support/held_reply.h"
#include "support/modpack_state.h"
#include "support/progress_recorder.h"
#include "support/unplaceable_names.h"
#include "support/zip_builder.h"

namespace velmora::modpacks {
namespace {

namespace stdfs = std::filesystem;
using test::Reply;
using Texts = std::vector<std::string>;

// Compared word for word with the x-api-key header of the recorded /v1/ requests.
constexpr const char* key = "$2a$10$abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ012";

// One entry of a manifest's file list. A project may appear twice with different files, as one
// test below does.
struct FileRef {
  int project;
  int file;
};

// Builds the manifest by joining text without escaping, so `loaders` must already be a JSON array.
// With no files the list is a valid empty array. The fixed values (Mon Pack, 2.1, 1.20.1) are what
// the tests expect back in the installed pack.
std::string manifest(const std::vector<FileRef>& files,
                     const std::string& loaders = R"([{"id": "fabric-0.15.11", "primary": true}])") {
  std::string list;
  for (const FileRef& f : files)
    list += (list.empty() ? "" : ",") + std::string(R"({"projectID": )") + std::to_string(f.project) +
            R"(, "fileID": )" + std::to_string(f.file) + R"(, "required": true})";
  return R"({"minecraft": {"version": "1.20.1", "modLoaders": )" + loaders +
         R"(}, "manifestType": "minecraftModpack", "name": "Mon Pack", "version": "2.1", "author": "",
         "files": [)" +
         list + R"(], "overrides": "overrides"})";
}

// Holds a fresh data folder, server and application state for each test. The helpers below either
// register replies, run a command, or look at what it left behind.
class CurseForgeImport : public testing::Test {
 protected:
  // Points the three service addresses at the loopback server before the state is built from them,
  // then registers Modrinth replies shared by most tests. A test that needs another search or
  // version reply registers the path again.
  CurseForgeImport() {
    services::Services services = services::Services::defaults();
    services.curseforge_api = server_.url();
    services.curseforge_api_key = key;
    services.modrinth_api = server_.url() + "/v2";
    state_ = test::modpack_state(dir_, std::move(services));
    // Both hits come back for every search. " Sodium " has spaces and a capital so that matching
    // it to "sodium" needs trimming and case folding. The Mod Menu hit supplies the client and
    // server sides expected on a mod that was downloaded from CurseForge.
    server_.get("/v2/search", Reply{200, R"({"hits": [
        {"project_id": "P-sodium", "title": " Sodium ", "description": "fast", "author": "jelly",
         "downloads": 5, "icon_url": "https://i/s.png", "client_side": "required", "server_side": "optional"},
        {"project_id": "P-menu", "title": "Mod Menu", "description": "m", "author": "t", "downloads": 1,
         "client_side": "required", "server_side": "unsupported"}]})"});
    server_.get(
        "/v2/project/P-sodium/version",
        Reply{200, R"([{"id": "v1", "version_number": "mc1.20.1-0.5.3", "game_versions": ["1.20.1"],
                  "loaders": ["fabric"], "files": [{"url": ")" +
                       cdn("sodium-mr.jar") + R"(", "filename": "sodium-mr.jar", "primary": true}]}])"});
    server_.get("/cdn/sodium-mr.jar", Reply{200, "sodium bytes", "application/java-archive"});
    // Tests that announce a SHA-1 for this jar compute it from the same text, so changing these
    // bytes means changing them there too.
    server_.get("/cdn/modmenu.jar", Reply{200, "menu bytes", "application/java-archive"});
  }

  std::string cdn(const std::string& name) const { return server_.url() + "/cdn/" + name; }

  // The file request of one project's file: downloadable at `url`, or refused with null.
  void file(int project, int file_id, const std::string& name, const std::string& display,
            const std::string& url_json, const std::string& extra = "") {
    server_.get(file_path(project, file_id), file_reply(file_id, name, display, url_json, extra));
  }

  static std::string file_path(int project, int file_id) {
    return "/v1/mods/" + std::to_string(project) + "/files/" + std::to_string(file_id);
  }

  static Reply file_reply(int file_id, const std::string& name, const std::string& display,
                          const std::string& url_json, const std::string& extra = "") {
    // `url_json` is pasted in raw, so a real address must bring its own quotes and a refusal is
    // the bare word null. `extra` follows directly and must begin with a comma, as in `, "hashes":
    // [...]`.
    return Reply{200, R"({"data": {"id": )" + std::to_string(file_id) + R"(, "fileName": ")" + name +
                          R"(", "displayName": ")" + display + R"(", "downloadUrl": )" + url_json + extra +
                          "}}"};
  }

  void mods_reply(Reply reply) {
    // The reply is captured by value because the handler runs later, when the command asks. It
    // does not look at the ids in the request body.
    server_.on("POST", "/v1/mods", [reply](const test::RecordedRequest&) { return reply; });
  }

  // The page's answer read back as the outcome it stands for.
  static std::expected<CurseForgeImportOutcome, std::string> outcome_of(const bridge::Outcome& answer) {
    // A refusal passes through with its text unchanged. A success that does not decode as an
    // installed modpack becomes an error quoting the whole answer, so the failing assertion shows
    // what came back. Unresolved names keep their order.
    if (!answer) return std::unexpected(answer.error());
    auto modpack = json::decode<InstalledModpack>((*answer)["modpack"].dump());
    if (!modpack) return std::unexpected("not an outcome: " + answer->dump());
    CurseForgeImportOutcome outcome{std::move(*modpack), {}};
    for (const json::Value& name : (*answer)["unresolved_mods"]) outcome.unresolved_mods.push_back(name);
    return outcome;
  }

  // import_curseforge_modpack as the page calls it.
  std::expected<CurseForgeImportOutcome, std::string> import_file(const stdfs::path& archive) {
    // A new Commands object is made per call, but state_ and recorder_ are shared, so stored packs
    // and progress texts from earlier calls in the same test are still there.
    return outcome_of(test::Commands(*state_).call("import_curseforge_modpack",
                                                   {{"zipPath", archive.string()}}, recorder_));
  }

  std::expected<CurseForgeImportOutcome, std::string> import(const std::vector<test::ZipEntry>& entries) {
    // The same file is overwritten on each call, which lets a loop of cases import one archive
    // after another.
    const stdfs::path archive = dir_ / "pack.zip";
    test::write_zip(archive, entries);
    return import_file(archive);
  }

  std::vector<test::RecordedRequest> requests_under(const std::string& prefix) const {
    std::vector<test::RecordedRequest> found;
    // A plain prefix match: "/v1/mods" finds the bulk POST and also each file request such as
    // /v1/mods/101/files/1.
    for (const auto& r : server_.requests())
      if (r.path.starts_with(prefix)) found.push_back(r);
    return found;
  }

  // Lists whatever lies directly under modpacks, plain files included, so an empty result also
  // rules out leftover scratch files. The root may not exist before the first import, and the
  // order of the entries is unspecified.
  std::vector<stdfs::path> pack_folders() const {
    std::vector<stdfs::path> found;
    const stdfs::path root = dir_ / "data" / "modpacks";
    if (stdfs::exists(root))
      for (const auto& entry : stdfs::directory_iterator(root)) found.push_back(entry.path());
    return found;
  }

  // Members are destroyed in reverse order, so the application state goes before the server and
  // the folder it works with.
  test::TempDir dir_;
  test::FakeServer server_;
  std::unique_ptr<app::AppState> state_;
  std::shared_ptr<test::ProgressRecorder> recorder_ = std::make_shared<test::ProgressRecorder>();
};

TEST_F(CurseForgeImport, DownloadedFoundOnModrinthAndUnresolvedMods) {
  // The announced hash is that of the bytes the CDN serves, so this mod takes the direct path. The
  // next two have no address: 202 will be matched on Modrinth by name, and 303 will not.
  file(101, 1, "modmenu.jar", "Mod Menu 3.0", "\"" + cdn("modmenu.jar") + "\"",
       R"(, "hashes": [{"value": ")" + crypto::sha1_hex("menu bytes") + R"(", "algo": 1}])");
  file(202, 2, "sodium.jar", "Sodium 0.5.3", "null");
  file(303, 3, "iris.jar", "Iris 1.6", "null");
  // The three records give the logo as an object, as null and not at all.
  mods_reply(Reply{200, R"({"data": [
      {"id": 101, "name": "Mod Menu", "summary": "menus", "logo": {"url": "https://l/m.png"}},
      {"id": 202, "name": "sodium", "summary": "s", "logo": null},
      {"id": 303, "name": "Iris Shaders", "summary": "i"}]})"});

  // The last override would resolve to modpacks/escape.txt, beside the pack's folder. It has to be
  // left out without failing the import.
  auto outcome = import({{"manifest.json", manifest({{101, 1}, {202, 2}, {303, 3}})},
                         {"overrides/config/a.toml", "a=1"},
                         {"overrides/../escape.txt", "no"}});
  ASSERT_TRUE(outcome) << outcome.error();

  // Only the first mod gets a download line, since the other two have no address to fetch. The
  // Modrinth search line appears because some mods are missing; a pack with none goes straight
  // from the client/server check to the summary.
  EXPECT_EQ(
      recorder_->texts(),
      (Texts{"Lecture de l'archive...", "Copie des fichiers de configuration...", "Résolution du mod 1/3...",
             "Téléchargement de Mod Menu 3.0 (1/3)...", "Résolution du mod 2/3...",
             "Résolution du mod 3/3...", "Récupération des informations des mods...",
             "Vérification client/serveur sur Modrinth...", "Recherche des mods manquants sur Modrinth...",
             "Modpack importé (1 mod(s) introuvables, même sur Modrinth — à récupérer manuellement)."}));

  // Encodes the outcome again to pin the shape the page receives: two keys, with the pack first.
  const json::Value value = outcome_value(*outcome);
  ASSERT_EQ(value.size(), 2u);
  EXPECT_EQ(value.begin().key(), "modpack");
  EXPECT_EQ(std::next(value.begin()).key(), "unresolved_mods");
  EXPECT_EQ(value["unresolved_mods"], json::Value::array({"Iris Shaders"}));

  const InstalledModpack& pack = outcome->modpack;
  EXPECT_EQ(pack.title, "Mon Pack");
  EXPECT_EQ(pack.version_number, "2.1");
  EXPECT_EQ(pack.game_version, "1.20.1");
  EXPECT_EQ(pack.loader, "fabric");
  EXPECT_EQ(pack.loader_version, "0.15.11");
  EXPECT_EQ(pack.source, "curseforge");
  // Empty for a pack imported from a file. A pack installed by project id stores that CurseForge
  // id in this field.
  EXPECT_EQ(pack.modrinth_project_id, "");
  EXPECT_EQ(pack.icon_url, std::nullopt);
  const stdfs::path folder = dir_ / "data" / "modpacks" / pack.id;
  EXPECT_EQ(stdfs::path(pack.mods_dir), folder);
  EXPECT_EQ(test::read_text(folder / "config" / "a.toml"), "a=1");
  EXPECT_FALSE(stdfs::exists(dir_ / "data" / "modpacks" / "escape.txt"));
  EXPECT_EQ(test::read_text(folder / "mods" / "modmenu.jar"), "menu bytes");
  // The jar found on Modrinth is saved under Modrinth's file name; the CurseForge name sodium.jar
  // must not appear.
  EXPECT_EQ(test::read_text(folder / "mods" / "sodium-mr.jar"), "sodium bytes");
  EXPECT_FALSE(stdfs::exists(folder / "mods" / "sodium.jar"));

  ASSERT_EQ(pack.items.size(), 2u);
  // The id is generated, so the expected item borrows it and the comparison covers the other
  // fields. Title, summary and logo come from the bulk mods reply, the version is the file's
  // displayName, and the two sides come from the Modrinth search.
  EXPECT_EQ(pack.items[0],
            (ModpackContentItem{pack.items[0].id, "Mod Menu", "menus", "https://l/m.png", "mod",
                                "modmenu.jar", "Mod Menu 3.0", "curseforge", "required", "unsupported"}));
  // For a fallback mod the texts come from the Modrinth hit, and the title keeps its surrounding
  // spaces: trimming serves the comparison, not what is stored.
  EXPECT_EQ(pack.items[1],
            (ModpackContentItem{pack.items[1].id, " Sodium ", "fast", "https://i/s.png", "mod",
                                "sodium-mr.jar", "mc1.20.1-0.5.3", "modrinth", "required", "optional"}));

  // The key goes to the API only; the mods request asks for every project at once.
  for (const auto& r : requests_under("/v1/")) EXPECT_EQ(r.header("x-api-key"), key) << r.path;
  for (const auto& r : requests_under("/cdn/")) EXPECT_EQ(r.headers.count("x-api-key"), 0u) << r.path;
  const auto mods = requests_under("/v1/mods");
  // The prefix also matches the per-file GETs, so the bulk request is picked out by its method.
  const auto infos = std::find_if(mods.begin(), mods.end(), [](const auto& r) { return r.method == "POST"; });
  ASSERT_NE(infos, mods.end());
  // The ids follow the manifest's order, and the exact body is compared.
  EXPECT_EQ(infos->body, R"({"modIds":[101,202,303]})");

  const auto stored = state_->modpacks.list();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], pack);
  // The space after the colon matters: the search relies on the spacing used in the written file.
  EXPECT_NE(test::read_text(dir_ / "config" / "modpacks.json").find("\"source\": \"curseforge\""),
            std::string::npos);
}

// The progress texts for mod information and the client/server check still appear, yet with no
// mods neither step sends a request. The "mods" folder is made all the same.
TEST_F(CurseForgeImport, EmptyFilesSendNothingToCurseForge) {
  auto outcome = import({{"manifest.json", manifest({})}});
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(recorder_->texts(), (Texts{"Lecture de l'archive...", "Copie des fichiers de configuration...",
                                       "Récupération des informations des mods...",
                                       "Vérification client/serveur sur Modrinth...", "Modpack importé."}));
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_TRUE(outcome->modpack.items.empty());
  EXPECT_TRUE(outcome->unresolved_mods.empty());
  EXPECT_TRUE(stdfs::is_directory(stdfs::path(outcome->modpack.mods_dir) / "mods"));
}

// An override at the unfinished mark's name at the folder's top, as a file
// or as a folder on the way, is left out (where the real mark stands it
// would take its place or fail the import); deeper down it is the pack's.
// The folder then outlives the damaged-store chain.
TEST_F(CurseForgeImport, NoOverrideTakesTheUnfinishedMarksPlace) {
  auto outcome = import({{"manifest.json", manifest({})},
                         {"overrides/.velmora-unfinished", "planted"},
                         {"overrides/.velmora-unfinished/inner.txt", "planted"},
                         {"overrides/config/.velmora-unfinished", "the pack's own"},
                         {"overrides/options.txt", "fov=70"}});
  ASSERT_TRUE(outcome) << outcome.error();
  const stdfs::path folder = outcome->modpack.mods_dir;
  // symlink_status does not follow links, so even a dangling link left under the mark's name would
  // count as present.
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(folder / unfinished_mark)));
  EXPECT_EQ(test::read_text(folder / "config" / unfinished_mark), "the pack's own");
  EXPECT_EQ(test::read_text(folder / "options.txt"), "fov=70");

  // A file added after the import stands for the player's own data. The listing taken next must be
  // the same after the damaged-store starts, so neither the pack nor this file may be removed.
  test::write_text(folder / "saves" / "world" / "level.dat", "the player's own");
  const std::vector<std::string> before = test::files_below(dir_ / "data" / "modpacks");
  EXPECT_EQ(test::files_after_damaged_store_starts(state_->env), before);
}

// The bulk mods request fails with 500 and the import goes on without names. Titles then come from
// each file's displayName with no description, and an unresolved mod is named by its project
// number.
TEST_F(CurseForgeImport, WithoutModNamesTitlesAndFallbackNamesComeFromTheFiles) {
  file(101, 1, "modmenu.jar", "Mod Menu 3.0", "\"" + cdn("modmenu.jar") + "\"");
  // The same project with another file id. Both entries are kept, with one file name between them
  // but different item ids.
  file(101, 9, "modmenu.jar", "Mod Menu 3.0", "\"" + cdn("modmenu.jar") + "\"");
  // An absolute file name is skipped: no download text, no item, no file at the root, and it is
  // not listed as unresolved either.
  file(202, 2, "/abs.jar", "Abs", "\"" + cdn("modmenu.jar") + "\"");
  file(404, 4, "gone.jar", "Gone", "null");
  mods_reply(Reply{500, "{}"});
  auto outcome = import({{"manifest.json", manifest({{101, 1}, {202, 2}, {101, 9}, {404, 4}})}});
  ASSERT_TRUE(outcome) << outcome.error();
  ASSERT_EQ(outcome->modpack.items.size(), 2u);
  for (const ModpackContentItem& item : outcome->modpack.items) {
    EXPECT_EQ(item.title, "Mod Menu 3.0");
    EXPECT_EQ(item.description, std::nullopt);
    EXPECT_EQ(item.filename, "modmenu.jar");
  }
  EXPECT_NE(outcome->modpack.items[0].id, outcome->modpack.items[1].id);
  EXPECT_EQ(outcome->unresolved_mods, Texts{"projet CurseForge #404"});
  EXPECT_FALSE(stdfs::exists("/abs.jar"));
  const Texts texts = recorder_->texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Téléchargement de Abs (2/4)..."), 0);
  // Index 6 counts the reading, copying, resolving 1, downloading 1, resolving 2 and resolving 3
  // lines before it. Mod 2 adds no download line, which shifts mod 3's forward by one.
  EXPECT_EQ(texts.at(6), "Téléchargement de Mod Menu 3.0 (3/4)...");
}

// Each case breaks one step of the fallback: the title match, the file name or the download. The
// import must still succeed, leaving the mod unresolved and the folder without its jar.
TEST_F(CurseForgeImport, ModrinthFallbacksThatGiveNothing) {
  struct Case {
    std::string name;
    std::string hit_title;
    std::string filename;
    std::string path;  // on the CDN
  };
  // "Sodium Extra" contains the wanted name but is not equal to it. The accented pair differs only
  // in the case of its first letter, which shows that letters outside ASCII are not folded.
  // missing.jar has no route, so its download fails.
  const std::vector<Case> cases{
      {"another title", "Sodium Extra", "sodium-mr.jar", "sodium-mr.jar"},
      {"accented capital", "\u00c9clair", "sodium-mr.jar", "sodium-mr.jar"},
      {"unsafe name", "sodium", "../sodium-mr.jar", "sodium-mr.jar"},
      {"refused download", "sodium", "sodium-mr.jar", "missing.jar"},
  };
  for (const Case& c : cases) {
    // Replaces the fixture's search reply with a single hit for this case.
    server_.get("/v2/search", Reply{200, R"({"hits": [{"project_id": "P-sodium", "title": ")" + c.hit_title +
                                             R"(", "description": "d", "author": "a", "downloads": 1}]})"});
    server_.get(
        "/v2/project/P-sodium/version",
        Reply{200, R"([{"id": "v1", "version_number": "1", "game_versions": [], "loaders": [],
                  "files": [{"url": ")" +
                       cdn(c.path) + R"(", "filename": ")" + c.filename + R"(", "primary": true}]}])"});
    // The name CurseForge gives the mod, which is compared with the hit's title. The accented case
    // needs its own lower-case spelling; the others look for "sodium".
    const std::string wanted = c.name == "accented capital" ? "\u00e9clair" : "sodium";
    mods_reply(Reply{200, R"({"data": [{"id": 202, "name": ")" + wanted + R"(", "summary": "s"}]})"});
    file(202, 2, "sodium.jar", "Sodium 0.5.3", "null");
    auto outcome = import({{"manifest.json", manifest({{202, 2}})}});
    ASSERT_TRUE(outcome) << c.name << ": " << outcome.error();
    EXPECT_TRUE(outcome->modpack.items.empty()) << c.name;
    ASSERT_EQ(outcome->unresolved_mods.size(), 1u) << c.name;
    // Each import makes its own folder, so this one holds nothing from earlier cases.
    const stdfs::path mods = stdfs::path(outcome->modpack.mods_dir) / "mods";
    EXPECT_TRUE(stdfs::is_empty(mods)) << c.name;
    // "../sodium-mr.jar" taken from "mods" would land here, in the pack's top folder.
    EXPECT_FALSE(stdfs::exists(mods.parent_path() / "sodium-mr.jar")) << c.name;
  }
}

TEST_F(CurseForgeImport, LoaderChoice) {
  struct Case {
    std::string loaders;
    std::string loader;
    std::optional<std::string> version;
  };
  // The loader marked primary wins even when it is listed second, and without one the first is
  // taken. An id with no dash has no version, and an empty list gives "inconnu".
  const std::vector<Case> cases{
      {R"([{"id": "fabric-0.15.7", "primary": false}, {"id": "forge-47.2.0", "primary": true}])", "forge",
       "47.2.0"},
      {R"([{"id": "fabric-0.15.7", "primary": false}, {"id": "forge-47.2.0", "primary": false}])", "fabric",
       "0.15.7"},
      {R"([{"id": "neoforge-21.1.77-beta", "primary": true}])", "neoforge", "21.1.77-beta"},
      {R"([{"id": "fabric", "primary": true}])", "fabric", std::nullopt},
      {"[]", "inconnu", std::nullopt},
  };
  for (const Case& c : cases) {
    auto outcome = import({{"manifest.json", manifest({}, c.loaders)}});
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->modpack.loader, c.loader) << c.loaders;
    EXPECT_EQ(outcome->modpack.loader_version, c.version) << c.loaders;
  }
}

// Mod 101 and an override succeed before mod 202 fails, so the new folder already holds files when
// the import has to undo itself.
TEST_F(CurseForgeImport, FailuresRemoveTheNewFolderAndRecordNothing) {
  struct Case {
    std::string name;
    // Run inside the loop, just before its import, because the cases register the same path and
    // the latest reply is the one in force.
    std::function<void()> serve;
    // Only the start is compared, since some messages go on to name an address whose port changes
    // between runs.
    std::string text_start;
  };
  const std::vector<Case> cases{
      {"refused file request",
       [&] {
         server_.get("/v1/mods/202/files/2", Reply{403, "{}"});
       },
       "l'API CurseForge a refusé la requête pour le mod 202 (code 403) : clé API invalide ou expirée"},
      {"refused download", [&] { file(202, 2, "b.jar", "B", "\"" + cdn("missing.jar") + "\""); },
       "erreur réseau: HTTP status client error (404 Not Found) for url"},
      {"wrong bytes",
       [&] {
         // The download itself succeeds, but the announced SHA-1 is not that of the bytes served.
         file(202, 2, "b.jar", "B", "\"" + cdn("modmenu.jar") + "\"",
              R"(, "hashes": [{"value": "0000000000000000000000000000000000000000", "algo": 1}])");
       },
       "erreur réseau: empreinte SHA-1 inattendue"},
      {"reply not a record",
       [&] {
         // Valid JSON of the wrong kind: an array where a record is expected, so decoding fails
         // rather than the request.
         server_.get("/v1/mods/202/files/2", Reply{200, "[]"});
       },
       "erreur réseau: error decoding response body"},
  };
  for (const Case& c : cases) {
    file(101, 1, "modmenu.jar", "Mod Menu 3.0", "\"" + cdn("modmenu.jar") + "\"");
    c.serve();
    auto failed =
        import({{"manifest.json", manifest({{101, 1}, {202, 2}})}, {"overrides/options.txt", "fov"}});
    ASSERT_FALSE(failed) << c.name;
    EXPECT_TRUE(failed.error().starts_with(c.text_start)) << c.name << ": " << failed.error();
    // Nothing of the player's was in it: the overrides and the mod fetched go with it.
    EXPECT_TRUE(pack_folders().empty()) << c.name;
    EXPECT_TRUE(state_->modpacks.list().empty()) << c.name;
  }
}

// Overrides are unpacked one at a time as they are written: a damaged one is
// the disk error, and the new folder goes with what was written before it.
TEST_F(CurseForgeImport, ADamagedOverrideIsADiskErrorAndLeavesNoFolder) {
  // options.txt comes before the damaged entry, so there is something already written to clean up.
  std::string damaged = test::build_zip({{"manifest.json", manifest({})},
                                         {"overrides/options.txt", "fov"},
                                         {"overrides/config/big.toml", std::string(4096, 'a')}});
  // Changes the first byte of the entry's stored data and leaves the zip's directory alone. The
  // archive therefore opens and its manifest is read, and the damage appears when this override is
  // unpacked.
  damaged[test::entry_data_offset(damaged, "overrides/config/big.toml")] ^= 0x5A;
  const stdfs::path archive = dir_ / "damaged.zip";
  test::write_text(archive, damaged);
  auto failed = import_file(archive);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("erreur disque: ")) << failed.error();
  EXPECT_TRUE(pack_folders().empty());
  EXPECT_TRUE(state_->modpacks.list().empty());
}

// A file that cannot be opened is a disk error, while one that opens but is not a zip is an
// invalid archive. Both end before a folder is made or a request sent.
TEST_F(CurseForgeImport, UnreadableArchivesMakeNoFolder) {
  EXPECT_TRUE(import_file(dir_ / "none.zip").error().starts_with("erreur disque: "));
  const stdfs::path junk = dir_ / "junk.zip";
  test::write_text(junk, "<html>not found</html>");
  EXPECT_TRUE(import_file(junk).error().starts_with("fichier .mrpack invalide: archive illisible: "));
  EXPECT_TRUE(pack_folders().empty());
  EXPECT_EQ(server_.request_count(), 0u);
}

// Ten names over one local entry, an entry whose offset lies past the end, a
// second end record naming the directory libzip reads (a small export that
// wrote one 10 MiB override twenty times), a second archive glued after the
// export (which libzip would read, and UnZip would not, even when both
// exports have one layout), an end record in the export's comment, a zip64
// locator pointing to the first of two glued exports, a zip64 record that
// the 32-bit record contradicts, and a local header naming another file make
// the invalid archive, with nothing written or recorded. An empty zip stored
// at the export's end holds an end record too, an export may have a comment
// or zip64 end records: those exports are read.
TEST_F(CurseForgeImport, ArchivesWhoseEntriesShareBytesOrLieOutsideAreInvalid) {
  const stdfs::path archive = dir_ / "pack.zip";
  // Each case carries the damaged bytes and the exact reason the zip reader should give, which
  // follows the fixed start of the message.
  for (const auto& c : test::misplaced_archives({{"manifest.json", manifest({})}}, "overrides/")) {
    test::write_text(archive, c.bytes);
    auto failed = import_file(archive);
    ASSERT_FALSE(failed) << c.label;
    EXPECT_EQ(failed.error(), "fichier .mrpack invalide: archive illisible: " + c.reader_text) << c.label;
    EXPECT_TRUE(pack_folders().empty()) << c.label;
    EXPECT_TRUE(state_->modpacks.list().empty()) << c.label;
  }
  EXPECT_EQ(server_.request_count(), 0u);

  // The counterpart to the loop above: unusual but valid layouts, each listing the entries that
  // must come out of it.
  const auto honest = test::honest_archives(
      {{"manifest.json", manifest({})}, {"overrides/options.txt", "fov"}}, "overrides/");
  for (const auto& c : honest) {
    test::write_text(archive, c.bytes);
    auto imported = import_file(archive);
    ASSERT_TRUE(imported) << c.label << imported.error();
    const stdfs::path folder = imported->modpack.mods_dir;
    for (const test::ZipEntry& entry : c.entries) {
      if (!entry.name.starts_with("overrides/")) continue;
      // "overrides/" is 10 characters long, so "overrides/options.txt" is looked up as options.txt
      // in the pack's folder.
      EXPECT_EQ(test::read_text(folder / entry.name.substr(10)), entry.content) << c.label << entry.name;
    }
  }
  // One stored pack per valid archive; the refused ones above added none.
  EXPECT_EQ(state_->modpacks.list().size(), honest.size());
}

// An override 8,000 folders deep, or with a step past 255 bytes (which no
// folder can hold), is refused before anything is written.
TEST_F(CurseForgeImport, AnOverrideThatCannotBePlacedIsRefusedBeforeAnythingIsWritten) {
  // A good override sits before the bad one in each archive, and it must not be written either.
  for (const auto& c : test::unplaceable_names("overrides/")) {
    auto failed = import(
        {{"manifest.json", manifest({})}, {"overrides/options.txt", "fov"}, {"overrides/" + c.name, "x"}});
    ASSERT_FALSE(failed) << c.label;
    EXPECT_TRUE(failed.error().starts_with("fichier .mrpack invalide: " + c.refusal))
        << c.label << ": " << failed.error();
    EXPECT_TRUE(pack_folders().empty()) << c.label;
    EXPECT_TRUE(state_->modpacks.list().empty()) << c.label;
  }
  EXPECT_EQ(server_.request_count(), 0u);
}

// A FIFO, a device or a folder chosen as the archive is refused at once as
// the disk error: the FIFO held the import for good (its opening waited for a
// writer) and the page's promise never settled.
TEST_F(CurseForgeImport, AChosenFileThatIsNoRegularFileIsRefusedAtOnce) {
  // This test makes a FIFO under the name other tests use for a zip, so the name gives nothing
  // away about what the file is.
  const stdfs::path fifo = dir_ / "pack.zip";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO and the device are refused as an invalid argument, error 22, and the folder as a
  // directory, error 21. The tests compare the full text.
  const struct {
    stdfs::path path;
    std::string text;
  } cases[] = {{fifo, "erreur disque: Invalid argument (os error 22)"},
               {"/dev/null", "erreur disque: Invalid argument (os error 22)"},
               {dir_.path(), "erreur disque: Is a directory (os error 21)"}};
  test::Commands commands(*state_);
  for (const auto& c : cases) {
    // Started in the background so that the wait can be bounded; a direct call would hang the
    // whole test if the opening blocked.
    auto importing = commands.start("import_curseforge_modpack", {{"zipPath", c.path.string()}});
    // On a timeout the import is still blocked inside its opening. Opening the FIFO for reading
    // and writing does not block on Linux and gives that opening its writer, so the import can end
    // before the next case starts.
    if (importing.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      fs::Fd writer(::open(fifo.c_str(), O_RDWR | O_CLOEXEC));  // lets the waiting opening return
      importing.wait();
      ADD_FAILURE() << c.path << ": the import waited on the chosen file";
      continue;
    }
    auto failed = outcome_of(importing.get());
    ASSERT_FALSE(failed) << c.path;
    EXPECT_EQ(failed.error(), c.text) << c.path;
  }
  EXPECT_TRUE(pack_folders().empty());
  EXPECT_EQ(server_.request_count(), 0u);
}

// A manifest past the 16 MB of a document is refused before it is read (a
// 1 MB archive honestly unpacking to a gibibyte of white space was recorded
// as a success), and nothing is made or recorded.
TEST_F(CurseForgeImport, AManifestPastTheDocumentLimitIsRefusedBeforeItIsRead) {
  // The archive stays small because the manifest's padding compresses well. The limit in the
  // message is 16 x 1024 x 1024 bytes.
  auto failed =
      import({{"manifest.json", manifest({}), 8, std::uint64_t{1} << 30}, {"overrides/options.txt", "fov"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "fichier .mrpack invalide: entrée \"manifest.json\" trop volumineuse (plus de 16777216 octets)");
  EXPECT_TRUE(pack_folders().empty());
  EXPECT_TRUE(state_->modpacks.list().empty());
  EXPECT_EQ(server_.request_count(), 0u);
}

// An archive spanning more folders than the process may hold descriptors
// (200 against a limit of 64) is imported; one that fails at its last entry
// leaves no folder behind (it failed with "Too many open files" and left its
// folder when a descriptor was kept per folder).
TEST_F(CurseForgeImport, MoreFoldersThanOpenDescriptorsImportOrLeaveNothing) {
  // Each override has a folder of its own, mod0 to mod199, so keeping one descriptor open per
  // folder would need over three times the limit set below.
  std::vector<test::ZipEntry> entries{{"manifest.json", manifest({})}};
  for (int i = 0; i < 200; ++i)
    entries.push_back(
        {"overrides/config/mod" + std::to_string(i) + "/settings.toml", "n=" + std::to_string(i)});
  const stdfs::path many = dir_ / "many.zip";
  test::write_zip(many, entries);
  // Added after the good archive was written, so the second archive holds the same 200 folders
  // plus one entry that fails at the very end.
  entries.push_back({"overrides/config/last.toml", std::string(4096, 'a')});
  std::string damaged = test::build_zip(entries);
  damaged[test::entry_data_offset(damaged, "overrides/config/last.toml")] ^= 0x5A;
  test::write_text(dir_ / "damaged.zip", damaged);

  // Set once both archives are written, and in force until the test ends, so both imports run
  // under it.
  const test::DescriptorLimit limit(64);
  auto imported = import_file(many);
  ASSERT_TRUE(imported) << imported.error();
  const stdfs::path folder = imported->modpack.mods_dir;
  EXPECT_EQ(test::read_text(folder / "config" / "mod0" / "settings.toml"), "n=0");
  EXPECT_EQ(test::read_text(folder / "config" / "mod199" / "settings.toml"), "n=199");

  auto failed = import_file(dir_ / "damaged.zip");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("erreur disque: ")) << failed.error();
  // The folder of the first import is the single one left: the failed import removed its own and
  // nothing else.
  EXPECT_EQ(pack_folders(), std::vector<stdfs::path>{folder});
  EXPECT_EQ(state_->modpacks.list().size(), 1u);
}

// The new folder's "mods" swapped for a link while the import waits on the
// network: neither the mod fetched from CurseForge nor the one the Modrinth
// fallback finds goes through the link; both land in the folder the import
// opened.
TEST_F(CurseForgeImport, AModsFolderSwappedForALinkMeanwhileIsNotFollowed) {
  // Holds back the reply to the first file request, which stops the import at a known point while
  // the test changes the folder underneath it.
  test::HeldReply held;
  server_.on("GET", file_path(101, 1), held.around([this](const test::RecordedRequest&) {
    return file_reply(1, "modmenu.jar", "Mod Menu 3.0", "\"" + cdn("modmenu.jar") + "\"");
  }));
  // This mod has no address, so it goes through the Modrinth fallback, which also writes its jar
  // after the swap.
  file(303, 3, "sodium.jar", "Sodium 0.5.3", "null");
  mods_reply(Reply{200, R"({"data": [{"id": 101, "name": "Mod Menu", "summary": "m"},
                                     {"id": 303, "name": "Sodium", "summary": "s"}]})"});
  const stdfs::path archive = dir_ / "pack.zip";
  test::write_zip(archive, {{"manifest.json", manifest({{101, 1}, {303, 3}})}});
  const stdfs::path outside = dir_ / "outside";
  stdfs::create_directories(outside);

  test::Commands commands(*state_);
  auto importing = commands.start("import_curseforge_modpack", {{"zipPath", archive.string()}});
  // Once the request has arrived, the import has already made its folder and "mods" and is waiting
  // for the reply. Swapping earlier could find nothing to rename.
  held.wait_until_asked();
  ASSERT_EQ(pack_folders().size(), 1u);
  const stdfs::path folder = pack_folders().front();
  // A renamed folder is still the same folder to a descriptor opened on it. Writing through that
  // descriptor lands in opened-mods, while opening the path again would follow the link to
  // `outside`.
  stdfs::rename(folder / "mods", dir_ / "opened-mods");
  stdfs::create_directory_symlink(outside, folder / "mods");
  held.release();
  auto imported = outcome_of(importing.get());
  ASSERT_TRUE(imported) << imported.error();

  EXPECT_TRUE(stdfs::is_empty(outside));
  EXPECT_EQ(test::read_text(dir_ / "opened-mods" / "modmenu.jar"), "menu bytes");
  EXPECT_EQ(test::read_text(dir_ / "opened-mods" / "sodium-mr.jar"), "sodium bytes");
}

// Adds the way in by project id: look up the newest file, download its archive, then import it.
// The tests use project 306 throughout.
class CurseForgeInstall : public CurseForgeImport {
 protected:
  // Project 306's newest file: the archive on the CDN, or refused (url null).
  void publish(const std::string& url_json) {
    // No fileLength is given here, and installs through this record still succeed. `url_json` is
    // raw JSON, as in file_reply.
    server_.get("/v1/mods/306/files", Reply{200, R"({"data": [{"id": 77, "fileName": "pack.zip",
        "displayName": "Pack 2.1", "downloadUrl": )" +
                                                     url_json + "}]}"});
    // The archive is served even when the record refuses it, so a null address is what stops the
    // install.
    server_.get(
        "/cdn/pack.zip",
        Reply{200, test::build_zip({{"manifest.json", manifest({})}, {"overrides/options.txt", "fov"}}),
              "application/zip"});
  }

  std::expected<CurseForgeImportOutcome, std::string> install(
      std::string id, std::optional<std::string> icon = std::nullopt) {
    // A missing icon is sent as JSON null. The title "Titre" differs from the manifest's "Mon
    // Pack", so a test can tell which of the two was kept.
    return outcome_of(test::Commands(*state_).call(
        "install_curseforge_modpack",
        {{"projectId", id}, {"title", "Titre"}, {"iconUrl", icon ? json::Value(*icon) : json::Value()}},
        recorder_));
  }
};

TEST_F(CurseForgeInstall, IdsThatDoNotParseSendNothing) {
  publish("\"" + cdn("pack.zip") + "\"");
  // The last id is 2 to the power 64, one more than an unsigned 64-bit number can hold. These ids
  // are refused before the first progress text.
  for (const char* id : {"abc", "", "-5", "18446744073709551616"}) {
    EXPECT_EQ(install(id).error(), "id de mod CurseForge invalide") << id;
  }
  EXPECT_TRUE(recorder_->texts().empty());
  EXPECT_EQ(server_.request_count(), 0u);
  // A plus sign and leading zeros are accepted. The pack stores the parsed number, so both come
  // back as "306" rather than as typed.
  for (const char* id : {"+306", "0306"}) {
    auto installed = install(id);
    ASSERT_TRUE(installed) << id << ": " << installed.error();
    EXPECT_EQ(installed->modpack.modrinth_project_id, "306") << id;
  }
}

TEST_F(CurseForgeInstall, TheNewestFileIsImportedUnderThePagesTitle) {
  publish("\"" + cdn("pack.zip") + "\"");
  auto first = install("306", "https://i/p.png");
  ASSERT_TRUE(first) << first.error();
  // The look-up and download texts take the place of the "Lecture de l'archive..." line that an
  // import from a chosen file starts with.
  EXPECT_EQ(
      recorder_->texts(),
      (Texts{"Récupération de la dernière version du modpack...", "Téléchargement de l'archive du modpack...",
             "Copie des fichiers de configuration...", "Récupération des informations des mods...",
             "Vérification client/serveur sur Modrinth...", "Modpack importé."}));
  const auto listed = requests_under("/v1/mods/306/files");
  ASSERT_EQ(listed.size(), 1u);
  // Asks for a single file, the one that will be installed.
  EXPECT_EQ(listed[0].query, "pageSize=1");
  EXPECT_EQ(listed[0].header("x-api-key"), key);
  EXPECT_EQ(requests_under("/cdn/pack.zip").at(0).headers.count("x-api-key"), 0u);
  const InstalledModpack& pack = first->modpack;
  // The title and icon come from the page, while the version number is still read from the
  // manifest inside the archive.
  EXPECT_EQ(pack.title, "Titre");
  EXPECT_EQ(pack.version_number, "2.1");
  EXPECT_EQ(pack.icon_url, "https://i/p.png");
  EXPECT_EQ(pack.source, "curseforge");
  EXPECT_EQ(test::read_text(stdfs::path(pack.mods_dir) / "options.txt"), "fov");

  // Installing the same project again makes a second pack with its own id and folder and leaves
  // the first in place. The store lists them in the order they were installed.
  auto second = install("306");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->modpack.icon_url, std::nullopt);
  EXPECT_NE(second->modpack.id, pack.id);
  EXPECT_NE(second->modpack.mods_dir, pack.mods_dir);
  const auto stored = state_->modpacks.list();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], pack);
  EXPECT_EQ(stored[1], second->modpack);
  EXPECT_EQ(pack_folders().size(), 2u);
}

TEST_F(CurseForgeInstall, FailuresBeforeTheImportMakeNoFolder) {
  struct Case {
    std::string url_json;
    std::string text_start;
    // How far the install got: one text when the look-up finds no address, two when the download
    // was announced as well.
    std::size_t progress_texts;
  };
  // An archive missing from the CDN is reported as an unreadable archive, whereas a missing mod
  // jar in the import tests is a network error.
  const std::vector<Case> cases{
      {"null", "fichier .mrpack invalide: téléchargement tiers désactivé par l'auteur pour ce modpack", 1},
      {"\"" + cdn("missing.zip") + "\"", "fichier .mrpack invalide: archive illisible: ", 2},
  };
  for (const Case& c : cases) {
    // The recorder keeps texts from earlier calls, so it is emptied to count this case alone.
    recorder_->clear();
    publish(c.url_json);
    auto failed = install("306");
    ASSERT_FALSE(failed) << c.url_json;
    EXPECT_TRUE(failed.error().starts_with(c.text_start)) << failed.error();
    EXPECT_EQ(recorder_->texts().size(), c.progress_texts) << c.url_json;
  }
  // A project with no files has its own message, distinct from a refusal by the API.
  server_.get("/v1/mods/306/files", Reply{200, R"({"data": []})"});
  EXPECT_EQ(install("306").error(), "aucune version disponible pour ce modpack");
  server_.get("/v1/mods/306/files", Reply{401, "{}"});
  EXPECT_TRUE(install("306").error().starts_with("l'API CurseForge a renvoyé une erreur (code 401)"));
  EXPECT_TRUE(pack_folders().empty());
  EXPECT_TRUE(state_->modpacks.list().empty());
}

// The archive is streamed to a scratch file and bounded by the size the API
// announces: an endless body stops at the first byte past it, and the
// scratch file goes with the failure.
TEST_F(CurseForgeInstall, AnEndlessArchiveStopsPastItsAnnouncedSize) {
  // The announced 400000 bytes are the bound. The expected message stops at "reçue " and leaves
  // the received count open.
  server_.get("/v1/mods/306/files", Reply{200, R"({"data": [{"id": 77, "fileName": "pack.zip",
      "displayName": "Pack 2.1", "downloadUrl": ")" +
                                                   cdn("endless.zip") + R"(", "fileLength": 400000}]})"});
  server_.get("/cdn/endless.zip", test::endless_reply("application/zip"));
  auto failed = install("306");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("erreur réseau: taille inattendue pour " + cdn("endless.zip") +
                                         " (attendue 400000 octets, reçue "))
      << failed.error();
  EXPECT_TRUE(pack_folders().empty());  // no scratch file either
  EXPECT_TRUE(state_->modpacks.list().empty());
}

// The version may contain dashes itself, so "neoforge-21.1.77-beta" must give "21.1.77-beta" and
// not be cut at the last dash.
TEST(SplitLoaderId, SplitsAtTheFirstDash) {
  EXPECT_EQ(split_loader_id("forge-47.2.0"),
            (std::pair<std::string, std::optional<std::string>>{"forge", "47.2.0"}));
  EXPECT_EQ(split_loader_id("neoforge-21.1.77-beta"),
            (std::pair<std::string, std::optional<std::string>>{"neoforge", "21.1.77-beta"}));
  EXPECT_EQ(split_loader_id("fabric"),
            (std::pair<std::string, std::optional<std::string>>{"fabric", std::nullopt}));
  // A trailing dash gives an empty version, which is different from no version at all, the result
  // when there is no dash.
  EXPECT_EQ(split_loader_id("quilt-"), (std::pair<std::string, std::optional<std::string>>{"quilt", ""}));
}

}  // namespace
}  // namespace velmora::modpacks
