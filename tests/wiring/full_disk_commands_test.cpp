// The commands that change a store, through the real command table, with the
// configuration folder's disk full: each answers the disk text, keeps in
// memory what the files hold, and leaves nothing of what it made for the
// change; the next start, once the disk has room again, finds the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "support/commands.h"
#include "support/fake_server.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora {
namespace {

namespace stdfs = std::filesystem;
using test::Reply;

// The whole text, with the system's own error number, is expected from each command, so a failure
// for another reason does not pass as a full disk.
const std::string disk_full = "erreur disque: No space left on device (os error 28)";

// Lists the direct entries only. A set is used because directory_iterator gives them in no
// specified order.
std::set<std::string> names_in(const stdfs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The stores are filled while the disk still has room, then the test fills it. Member order
// matters: the limited disk is built on a folder inside dir_ and has to be released before dir_ is
// removed, and the commands go before the state they refer to.
class FullConfigDisk : public testing::Test {
 protected:
  void SetUp() override {
    // A machine that cannot provide the limited disk skips the test; GTEST_SKIP leaves SetUp and
    // the test body is not run.
    if (!disk_.refusal().empty()) GTEST_SKIP() << disk_.refusal();
    // Both projects are served although only sodium is added here. Lithium is asked for once the
    // disk is full, and has to fail on the disk and not on the network.
    for (const std::string project : {"sodium", "lithium"}) {
      modrinth_.get("/v2/project/" + project + "/version",
                    Reply{200, R"([{"id": "v", "version_number": "1", "game_versions": ["1.20.1"],
                        "loaders": ["fabric"], "files": [{"url": ")" +
                                   modrinth_.url() + "/cdn/" + project + R"(.jar", "filename": ")" + project +
                                   R"(.jar", "primary": true}]}])"});
      modrinth_.get("/cdn/" + project + ".jar", Reply{200, project + " bytes", "application/java-archive"});
    }
    // The archive lies outside the configuration folder, so it can still be read when that disk is
    // full. Its override file gives the import something to put in the modpack's folder, which
    // must then be removed.
    test::write_zip(import_archive_,
                    {{"manifest.json", R"({"minecraft": {"version": "1.20.1", "modLoaders": []},
                                          "name": "P", "version": "1", "files": [], "overrides": "overrides"})"},
                     {"overrides/config/a.toml", "a=1"}});
    start();
    // What the files hold before the disk fills.
    ok("save_settings", {{"ramMb", 2048}, {"gameDir", "/old"}, {"githubToken", "ghp_old"}});
    const json::Value pack =
        ok("create_custom_modpack",
           {{"title", "Pack"}, {"gameVersion", "1.20.1"}, {"loader", "fabric"}, {"loaderVersion", nullptr}});
    pack_id_ = pack["id"];
    const json::Value with_sodium = ok("add_item_to_modpack", item_arguments("sodium"));
    sodium_id_ = with_sodium["items"][0]["id"];
    steve_id_ = ok("create_offline_profile", {{"username", "steve"}})["id"];
  }

  // A state read from the files, as a start makes it.
  void start() {
    // The old commands refer to the old state, so they go before it is replaced.
    commands_.reset();
    services::Services services = services::Services::defaults();
    services.modrinth_api = modrinth_.url() + "/v2";
    // The data folder is not on the limited disk: downloads and modpack folders can still be made
    // there, and it is the later save that fails.
    state_ = app::make_app_state(app::load_app_state(app::Environment{
        dir_ / "config", dir_ / "data", services, crypto::Sealer(dir_ / "keys" / "seal.key")}));
    commands_ = std::make_unique<test::Commands>(*state_);
  }

  // Records a failure without stopping the test; the caller then gets a null value.
  json::Value ok(std::string_view name, const json::Value& args = json::Value::object()) {
    auto answer = commands_->call(name, args);
    if (!answer) ADD_FAILURE() << name << ": " << answer.error();
    return answer.value_or(json::Value());
  }

  json::Value item_arguments(const std::string& project) const {
    return {{"modpackId", pack_id_}, {"projectId", project},   {"projectType", "mod"},
            {"title", project},      {"description", nullptr}, {"iconUrl", nullptr},
            {"clientSide", nullptr}, {"serverSide", nullptr}};
  }

  // Every store as the commands read it.
  json::Value stores() {
    // The active profile is asked for on its own, so a changed selection shows even when the list
    // is the same.
    return {{"settings", ok("get_settings")},
            {"profiles", ok("list_profiles")},
            {"active", ok("get_active_profile")},
            {"modpacks", ok("list_installed_modpacks")}};
  }

  test::TempDir dir_;
  test::FullDisk disk_{dir_ / "config"};
  test::FakeServer modrinth_;
  const stdfs::path import_archive_ = dir_ / "p.zip";
  std::unique_ptr<app::AppState> state_;
  std::unique_ptr<test::Commands> commands_;
  std::string pack_id_, sodium_id_, steve_id_;
};

TEST_F(FullConfigDisk, EveryChangeIsRefusedAndNothingItMadeStays) {
  const json::Value before = stores();
  disk_.fill();

  // Later entries reuse the modpack, item and profile of earlier ones. That works because each
  // change is refused: had the removal of the sodium item gone through, the comparison after it
  // would fail.
  const std::vector<std::pair<std::string, json::Value>> changes = {
      {"save_settings", {{"ramMb", 8192}, {"gameDir", "/new"}, {"githubToken", "ghp_new"}}},
      {"create_custom_modpack",
       {{"title", "New"}, {"gameVersion", "1.20.1"}, {"loader", "fabric"}, {"loaderVersion", nullptr}}},
      {"import_curseforge_modpack", {{"zipPath", import_archive_.string()}}},
      {"add_item_to_modpack", item_arguments("lithium")},
      {"remove_item_from_modpack", {{"modpackId", pack_id_}, {"itemId", sodium_id_}}},
      {"delete_modpack", {{"id", pack_id_}}},
      {"create_offline_profile", {{"username", "alex"}}},
      {"set_active_profile", {{"id", steve_id_}}},
      {"delete_profile", {{"id", steve_id_}}},
  };
  for (const auto& [name, args] : changes) {
    auto answer = commands_->call(name, args);
    if (answer)
      ADD_FAILURE() << name << " answered " << answer->dump();
    else
      EXPECT_EQ(answer.error(), disk_full) << name;
    // Compared after each command, so a change that slipped through is reported under the command
    // that made it.
    EXPECT_EQ(stores(), before) << "after " << name;
  }
  // Neither the new modpacks' folders nor the added file (nor its download) stays.
  const stdfs::path modpacks = dir_ / "data" / "modpacks";
  // Fails both ways: if the created or imported modpack left its folder, and if the refused
  // deletion had already removed the existing one.
  EXPECT_EQ(names_in(modpacks), std::set<std::string>{pack_id_});
  // Likewise, sodium.jar must survive its refused removal, and lithium.jar must be gone.
  EXPECT_EQ(names_in(modpacks / pack_id_ / "mods"), std::set<std::string>{"sodium.jar"});

  disk_.free_space();
  // Without a new start, stores() would read the same memory again and show nothing about the
  // files.
  start();
  EXPECT_EQ(stores(), before);
}

}  // namespace
}  // namespace velmora
