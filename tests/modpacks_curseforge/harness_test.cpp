// A real CurseForge export imported through the real bridge and start-up, one
// command per harness process, against a loopback CurseForge and Modrinth;
// then the imported Fabric pack is launched against the game mirror.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "launch/mirror.h"
#include "launch/modpack_launch.h"
#include "platform/crypto/digest.h"
#include "platform/zip/reader.h"
#include "support/harness_commands.h"
#include "support/portable_harness.h"
#include "support/zip_builder.h"

namespace velmora {
namespace {

namespace stdfs = std::filesystem;
using test::answer;

// Ends up in services.json as curseforge_api_key. The first test then checks which requests
// carried an x-api-key header, so it must not be empty.
constexpr const char* key = "$2a$10$abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ012";
// Of the export's 21 files, these two refuse other programs' downloads: the
// first is found on Modrinth by its name, the second nowhere.
constexpr std::uint64_t found_on_modrinth = 60089;
constexpr std::uint64_t found_nowhere = 297038;

// Each command runs in its own process, so nothing passes between two commands except what the
// first left under harness_. The fake servers live in the test process and outlast each command.
class CurseForgeThroughHarness : public testing::Test {
 protected:
  // Starts from the mirror's own service list, so the game launch keeps its addresses, and
  // replaces three entries. The file must be written before the first command, because the process
  // reads its addresses at start-up.
  CurseForgeThroughHarness() {
    nlohmann::json services = nlohmann::json::parse(mirror_.services_json());
    services["curseforge_api"] = services_.url();
    services["curseforge_api_key"] = key;
    // The Modrinth address includes its version prefix while the CurseForge one does not. That is
    // why the routes below start with /v2 and /v1 on one shared server.
    services["modrinth_api"] = services_.url() + "/v2";
    test::write_text(harness_ / "config" / "services.json", services.dump());
  }

  // Each file of the manifest on the fake API, with its jar on the fake CDN.
  void serve_curseforge(const nlohmann::json& manifest) {
    // Collects one record per project for the bulk request, which is answered after the loop.
    nlohmann::json infos = nlohmann::json::array();
    for (const nlohmann::json& entry : manifest["files"]) {
      const auto project = entry["projectID"].get<std::uint64_t>();
      const std::string id = std::to_string(project);
      // The bytes depend on the project id, so each project has its own SHA-1 and a jar saved
      // under another mod's name would show.
      const std::string jar = "jar of " + id;
      const bool refused = project == found_on_modrinth || project == found_nowhere;
      // A refused file has a null downloadUrl but is otherwise complete. The hash is taken from
      // the same string the CDN serves, so a direct download passes its check.
      nlohmann::json file = {
          {"id", entry["fileID"]},
          {"fileName", "mod-" + id + ".jar"},
          {"displayName", "Mod " + id + " 1.0"},
          {"downloadUrl", refused ? nlohmann::json() : nlohmann::json(cdn("mod-" + id + ".jar"))},
          {"hashes", {{{"value", crypto::sha1_hex(jar)}, {"algo", 1}}}}};
      services_.get("/v1/mods/" + id + "/files/" + std::to_string(entry["fileID"].get<std::uint64_t>()),
                    answer(200, nlohmann::json{{"data", file}}.dump()));
      // Refused projects get a jar route too, but their record gives no address leading to it.
      services_.get("/cdn/mod-" + id + ".jar", answer(200, jar, "application/java-archive"));
      // Project 60089 is named "Found Here" and the search hit "found here", so they match once
      // case is ignored. Project 297038 stays "Mod 297038", which matches no hit.
      infos.push_back({{"id", project},
                       {"name", project == found_on_modrinth ? "Found Here" : "Mod " + id},
                       {"summary", "s"}});
    }
    // The body is serialised once and captured by value, so the handler does not depend on this
    // function's locals. It ignores which ids were asked for.
    services_.on("POST", "/v1/mods",
                 [body = nlohmann::json{{"data", infos}}.dump()](const test::RecordedRequest&) {
                   return answer(200, body);
                 });
    // The same single hit answers every search, so the importer's own title comparison has to
    // reject it for the other mods.
    services_.get("/v2/search", answer(200, R"({"hits": [{"project_id": "found", "title": "found here",
        "description": "d", "author": "a", "downloads": 1, "client_side": "required", "server_side": "optional"}]})"));
    // The version lists 1.18.1 and fabric, the same pair the imported pack declares.
    services_.get("/v2/project/found/version",
                  answer(200, R"([{"id": "v", "version_number": "2.0", "game_versions": ["1.18.1"],
                    "loaders": ["fabric"], "files": [{"url": ")" +
                                  cdn("found.jar") + R"(", "filename": "found.jar", "primary": true}]}])"));
    services_.get("/cdn/found.jar", answer(200, "found jar", "application/java-archive"));
  }

  std::string cdn(const std::string& name) const { return services_.url() + "/cdn/" + name; }

  // Returns the raw process result, for tests that read the exit status or stderr or expect a
  // refusal.
  test::HarnessRun run(const std::string& command, const nlohmann::json& arguments) {
    return test::run_command(harness_, command, arguments);
  }

  // For commands expected to succeed: hands back the parsed answer.
  nlohmann::json ok(const std::string& command, const nlohmann::json& arguments) {
    return test::answer_of(harness_, command, arguments);
  }

  // The constructor body uses all three members, which are built in this order before it runs.
  test::PortableHarness harness_{VELMORA_INVOKE_PATH};
  test::Mirror mirror_;
  test::FakeServer services_;
};

TEST_F(CurseForgeThroughHarness, TheRealExportImportsThenItsFabricPackLaunches) {
  const stdfs::path archive =
      stdfs::path(VELMORA_FIXTURES_DIR) / "modpacks/curseforge/the-client-mods-1.18.1-2.0.0.cf-export.zip";
  auto zip = zip::Archive::open_file(archive);
  ASSERT_TRUE(zip);
  // The manifest comes from the very archive imported below, so the fake API knows exactly the
  // files the importer will ask for.
  serve_curseforge(nlohmann::json::parse(zip->read_all(*zip->find("manifest.json")).value()));

  const test::HarnessRun imported = run("import_curseforge_modpack", {{"zipPath", archive.string()}});
  ASSERT_EQ(imported.status, 0) << imported.out;
  // ordered_json keeps keys as they were written, so begin() really is the first key of the
  // output.
  const nlohmann::ordered_json outcome = nlohmann::ordered_json::parse(imported.out);
  ASSERT_EQ(outcome.size(), 2u);
  EXPECT_EQ(outcome.begin().key(), "modpack");
  EXPECT_EQ(outcome["unresolved_mods"],
            nlohmann::ordered_json::array({"Mod " + std::to_string(found_nowhere)}));
  const nlohmann::ordered_json& pack = outcome["modpack"];
  EXPECT_EQ(pack["title"], "The Client Mod's 1.18.1 (2.0.0) [Fabric]");
  EXPECT_EQ(pack["version_number"], "2.0.0");
  EXPECT_EQ(pack["game_version"], "1.18.1");
  EXPECT_EQ(pack["loader"], "fabric");
  EXPECT_EQ(pack["loader_version"], "0.12.11");
  EXPECT_EQ(pack["source"], "curseforge");
  // 21 files less the unresolved one. The 19 direct downloads come first and the Modrinth find is
  // appended after them, at index 19.
  ASSERT_EQ(pack["items"].size(), 20u);
  EXPECT_EQ(pack["items"][19]["filename"], "found.jar");
  EXPECT_EQ(pack["items"][19]["source"], "modrinth");

  // Splits stderr at newlines. A last piece without a newline is dropped, so the count below
  // covers finished lines.
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> out;
    std::string line;
    for (char c : imported.err) {
      if (c == '\n')
        out.push_back(std::exchange(line, {}));
      else
        line += c;
    }
    return out;
  }();
  // Two opening lines, 21 resolutions, 19 downloads (the two refused files have none) and four
  // closing lines: mod information, client/server check, Modrinth search and the final summary.
  // That makes 46.
  ASSERT_EQ(lines.size(), 2u + 21u + 19u + 4u) << imported.err;
  EXPECT_EQ(lines.front(), "Lecture de l'archive...");
  EXPECT_EQ(lines[2], "Résolution du mod 1/21...");
  EXPECT_EQ(lines[3], "Téléchargement de Mod 551894 1.0 (1/21)...");
  EXPECT_EQ(lines.back(),
            "Modpack importé (1 mod(s) introuvables, même sur Modrinth — à récupérer manuellement).");

  // Despite its name, mods_dir is the pack's top folder; the jars are in "mods" below it.
  const stdfs::path pack_dir = pack["mods_dir"].get<std::string>();
  std::set<std::string> mods;
  for (const auto& entry : stdfs::directory_iterator(pack_dir / "mods")) mods.insert(entry.path().filename());
  EXPECT_EQ(mods.size(), 20u);
  EXPECT_EQ(test::read_text(pack_dir / "mods" / "mod-551894.jar"), "jar of 551894");
  // The key must accompany each CurseForge API request and stay off the CDN and Modrinth ones,
  // although one server plays all three.
  for (const test::RecordedRequest& request : services_.requests())
    EXPECT_EQ(request.headers.count("x-api-key"), request.path.starts_with("/v1/") ? 1u : 0u) << request.path;

  // A fresh process answers this, so the pack must have been recorded on disk by the import.
  const nlohmann::json listed = ok("list_installed_modpacks", nlohmann::json::object());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], pack["id"]);

  // The import succeeded before these were published; the launch needs them. The loader version
  // must equal the pack's 0.12.11.
  mirror_.publish_old_version("1.18.1", "--username ${auth_player_name} --version ${version_name}");
  mirror_.publish_fabric("1.18.1", "0.12.11");
  const std::string log = test::launch_modpack(harness_, "1.18.1", pack["id"], pack_dir);
  // rfind with position 0 is a prefix test: the loader's line must open the log.
  EXPECT_EQ(log.rfind("fake-loader started\n", 0), 0u) << log;
}

// A 1 MB archive whose manifest honestly unpacks to a gibibyte of white
// space, and an endless archive past the 96 MiB the API announces: each is
// refused, nothing is recorded, and the process never holds either (it grows
// by less than 64 MiB over a command that reads nothing).
TEST_F(CurseForgeThroughHarness, OversizedArchivesAreRefusedInLittleMemory) {
  // The memory baseline that both refusals below are measured against.
  const test::HarnessRun quiet = run("list_installed_modpacks", nlohmann::json::object());
  const stdfs::path huge = harness_ / "huge.zip";
  // The last field is the unpacked size, 1 GiB, which is 64 times the 16777216 bytes the refusal
  // quotes.
  test::write_zip(huge, {{"manifest.json", "{}", 8, std::uint64_t{1} << 30}});
  test::expect_refused_in_little_memory(
      run("import_curseforge_modpack", {{"zipPath", huge.string()}}),
      "fichier .mrpack invalide: entrée \"manifest.json\" trop volumineuse (plus de 16777216 octets)\n",
      quiet);

  // 100663296 bytes. The same number goes into the file record and the expected message, which
  // stops before the received count.
  const std::uint64_t announced = 96 * 1024 * 1024;
  services_.get("/v1/mods/306/files", answer(200, R"({"data": [{"id": 77, "fileName": "pack.zip",
      "displayName": "Pack", "downloadUrl": ")" + cdn("endless.zip") +
                                                      R"(", "fileLength": )" + std::to_string(announced) +
                                                      "}]}"));
  services_.get("/cdn/endless.zip", test::endless_reply("application/zip"));
  test::expect_refused_in_little_memory(
      run("install_curseforge_modpack", {{"projectId", "306"}, {"title", "Pack"}, {"iconUrl", nullptr}}),
      "erreur réseau: taille inattendue pour " + cdn("endless.zip") + " (attendue " +
          std::to_string(announced) + " octets, reçue ",
      quiet);

  EXPECT_EQ(ok("list_installed_modpacks", nlohmann::json::object()), nlohmann::json::array());
  const stdfs::path modpacks = harness_ / "data" / "modpacks";
  // Either state is fine after a refusal: the folder was not made, or it was left empty.
  EXPECT_TRUE(!stdfs::exists(modpacks) || stdfs::is_empty(modpacks));
}

}  // namespace
}  // namespace velmora
