// The CurseForge commands through the bridge, as the page calls them.
#include "wiring/curseforge_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "support/dispatch.h"
#include "support/fake_server.h"
#include "support/modpack_state.h"
#include "support/progress_recorder.h"
#include "support/zip_builder.h"

namespace velmora {
namespace {

using test::Reply;

constexpr const char* key = "$2a$10$0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRS";

// The id is the one the tests send as "modpackId". The folder is a parameter because it lies in
// the temporary folder of the running test.
modpacks::InstalledModpack pack(std::string folder) {
  modpacks::InstalledModpack modpack;
  modpack.id = "pack-1";
  modpack.title = "Pack";
  modpack.game_version = "1.20.1";
  modpack.loader = "forge";
  modpack.mods_dir = std::move(folder);
  modpack.source = "curseforge";
  return modpack;
}

class CurseForgeCommands : public testing::Test {
 protected:
  // Builds a new state and bridge each time, so a test can change the key or the window between
  // calls. What an earlier call changed in memory is gone by the next one, while the fake server
  // and its recorded requests carry over. The state stays a member so that a test can look at it
  // after the answer.
  bridge::Outcome call(std::string_view name, std::string_view args, std::string api_key = key,
                       progress::Window window = nullptr) {
    services::Services services = services::Services::defaults();
    // Only the CurseForge address and key differ from the defaults, which sends the API requests
    // to the fake server.
    services.curseforge_api = server_.url();
    services.curseforge_api_key = std::move(api_key);
    state_ = test::modpack_state(dir_, std::move(services),
                                 {pack((dir_ / "data" / "modpacks" / "pack").string())});
    bridge::Registry registry;
    wiring::register_curseforge_commands(registry);
    bridge_ = std::make_unique<bridge::Bridge>(*state_, std::move(registry));
    return test::dispatch_and_wait(*bridge_, name, args, std::move(window));
  }

  test::TempDir dir_;
  test::FakeServer server_;
  std::unique_ptr<app::AppState> state_;
  // Declared after the state it was built on, so that it is destroyed first.
  std::unique_ptr<bridge::Bridge> bridge_;
};

TEST_F(CurseForgeCommands, SearchAnswersThePagesRecordsWithTheConfiguredKey) {
  server_.get("/v1/mods/search", Reply{200, R"({"data": [{"id": 306, "name": "Sky", "summary": "s",
      "authors": [], "downloadCount": 9}]})"});
  auto found = call("search_curseforge_content",
                    R"({"query": "sky", "projectType": "mod", "gameVersion": null, "loader": "fabric"})");
  ASSERT_TRUE(found) << found.error();
  // The numeric id becomes a string, an empty author list gives "CurseForge" as the author, and
  // the icon and side fields missing from the reply are answered as null.
  EXPECT_EQ(json::compact(*found),
            R"([{"project_id":"306","title":"Sky","description":"s","icon_url":null,"author":"CurseForge",)"
            R"("downloads":9,"client_side":null,"server_side":null}])");
  ASSERT_EQ(server_.request_count(), 1u);
  // A null gameVersion adds no parameter at all, and the loader goes out as a number, here 4 for
  // "fabric".
  EXPECT_EQ(server_.requests().at(0).query,
            "gameId=432&classId=6&pageSize=20&sortField=2&sortOrder=desc&searchFilter=sky&modLoaderType=4");
  EXPECT_EQ(server_.requests().at(0).header("x-api-key"), key);
}

TEST_F(CurseForgeCommands, WithoutAKeyNothingIsSent) {
  auto refused = call("search_curseforge_content", R"({"query": "", "projectType": "modpack"})", "");
  ASSERT_FALSE(refused);
  // Only the start of the text is compared, which leaves the advice after the colon free to
  // change.
  EXPECT_TRUE(refused.error().starts_with("clé API CurseForge manquante : ")) << refused.error();
  // The count shows that the refusal is made before any request, not taken from a server's answer.
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(CurseForgeCommands, AddItemReadsThePagesKeysAndAnswersTheModpack) {
  // The download address points back to the fake server, so the file is fetched from it as well.
  server_.get("/v1/mods/306/files", Reply{200, R"({"data": [{"fileName": "r.zip", "displayName": "R 1",
      "downloadUrl": ")" + server_.url() + R"(/cdn/r.zip"}]})"});
  server_.get("/cdn/r.zip", Reply{200, "zip", "application/zip"});
  auto added =
      call("add_curseforge_item_to_modpack",
           R"({"modpackId": "pack-1", "projectId": "306", "projectType": "resourcepack", "title": "R",
                        "description": null, "iconUrl": "https://i", "clientSide": "required"})");
  ASSERT_TRUE(added) << added.error();
  const std::string answer = json::compact(*added);
  // The item's file name comes from "fileName" and its version from "displayName".
  EXPECT_NE(answer.find(R"("filename":"r.zip","version_number":"R 1","source":"curseforge")"),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find(R"("icon_url":"https://i")"), std::string::npos) << answer;
  // The page sent "required", yet the stored item has null: the side argument is not kept for a
  // CurseForge item.
  EXPECT_NE(answer.find(R"("client_side":null)"), std::string::npos) << answer;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "data" / "modpacks" / "pack" / "resourcepacks" / "r.zip"));
  // Ids arrive as strings, and a negative number is refused with its own text.
  EXPECT_EQ(call("add_curseforge_item_to_modpack",
                 R"({"modpackId": "pack-1", "projectId": "-5", "projectType": "mod", "title": "R"})")
                .error(),
            "id de mod CurseForge invalide");
}

TEST_F(CurseForgeCommands, ImportAndInstallAnswerTheOutcomeAndReportProgress) {
  const std::string manifest = R"({"minecraft": {"version": "1.20.1", "modLoaders": []}, "name": "P",
      "version": "1", "files": [], "overrides": "overrides"})";
  const std::filesystem::path archive = dir_ / "p.zip";
  // The manifest names an "overrides" folder that the archive does not contain, and the import
  // must accept that. With no files listed, nothing has to be resolved through the API.
  test::write_zip(archive, {{"manifest.json", manifest}});
  auto recorder = std::make_shared<test::ProgressRecorder>();
  // The path goes through json::Value so that its characters are escaped properly in the
  // arguments.
  auto imported = call("import_curseforge_modpack", json::compact(json::Value{{"zipPath", archive.string()}}),
                       key, recorder);
  ASSERT_TRUE(imported) << imported.error();
  const std::string answer = json::compact(*imported);
  // The new modpack's id is not known beforehand, so only the start and the end of the answer are
  // compared.
  EXPECT_TRUE(answer.starts_with(R"({"modpack":{"id":")")) << answer;
  EXPECT_TRUE(
      answer.ends_with(R"("source":"curseforge","items":[],"velmora_repo":null,)"
                       R"("velmora_release_tag":null,"velmora_is_publisher":null},"unresolved_mods":[]})"))
      << answer;
  EXPECT_EQ(recorder->texts().front(), "Lecture de l'archive...");
  EXPECT_EQ(recorder->texts().back(), "Modpack importé.");
  // The modpack that call sets up, plus the imported one.
  EXPECT_EQ(state_->modpacks.list().size(), 2u);

  server_.get("/v1/mods/306/files", Reply{200, R"({"data": [{"fileName": "p.zip", "displayName": "P 1",
      "downloadUrl": null}]})"});
  // The file is found but its "downloadUrl" is null, which has to end in a text that explains the
  // refusal instead of a failed download.
  EXPECT_EQ(
      call("install_curseforge_modpack", R"({"projectId": "306", "title": "T", "iconUrl": null})").error(),
      "fichier .mrpack invalide: téléchargement tiers désactivé par l'auteur pour ce modpack");
}

}  // namespace
}  // namespace velmora
