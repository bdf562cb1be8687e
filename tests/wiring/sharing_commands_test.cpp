// The shared-modpack commands over a fake code-hosting service: what they
// store and what they answer.
#include "wiring/sharing_commands.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/startup.h"
#include "modpacks/sharing/manifest.h"
#include "modpacks/store/folders.h"
#include "modpacks/store/store.h"
#include "modpacks_sharing/fake_github.h"
#include "platform/crypto/digest.h"
#include "support/damaged_store_starts.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::modpacks::sharing {
namespace {

const std::string full_name = "alice/velmora-modpack-pack-0b8f2c9e";

class SharingCommands : public ::testing::Test {
 protected:
  SharingCommands() {
    app::Environment env{temp / "config", temp / "data", github.services(),
                         crypto::Sealer(temp / "keys" / "seal.key")};
    state = app::make_app_state(app::load_app_state(std::move(env)));
    wiring::register_sharing_commands(registry);
    github.serve_publishing("alice", full_name);
    test::write_text(folder / "mods/a.jar", "A");
    InstalledModpack pack;
    pack.id = "0b8f2c9e-0000-4000-8000-000000000000";
    pack.title = "Pack";
    pack.game_version = "1.20.1";
    pack.loader = "fabric";
    pack.mods_dir = folder.string();
    EXPECT_TRUE(state->modpacks.add(pack));
  }

  bridge::Outcome call(std::string_view name,
                       std::vector<std::pair<std::string, bridge::Arguments::Value>> values) {
    bridge::Arguments args;
    for (auto& [key, value] : values) args.set(key, value);
    const bridge::Body* body = registry.find(name);
    EXPECT_NE(body, nullptr) << name;
    if (body == nullptr) return std::unexpected("no body");
    bridge::Context ctx{*state, nullptr};
    return (*body)(ctx, args);
  }

  void set_token(std::string token) { state->settings.lock()->github_token = std::move(token); }
  std::vector<InstalledModpack> stored() { return state->modpacks.list(); }

  test::TempDir temp;
  test::FakeGitHub github;
  std::filesystem::path folder = temp / "data" / "modpacks" / "own";
  std::unique_ptr<app::AppState> state;
  bridge::Registry registry;
};

TEST_F(SharingCommands, PublishStoresTheRecordThenInstallAndUpdateFollow) {
  set_token(" \t ");
  auto blank =
      call("publish_velmora_modpack", {{"modpackId", std::string("0b8f2c9e-0000-4000-8000-000000000000")}});
  ASSERT_FALSE(blank);
  EXPECT_TRUE(blank.error().starts_with("jeton d'accès personnel GitHub manquant"));
  EXPECT_EQ(stored().at(0).velmora_repo, std::nullopt);

  set_token("ghp_CommandSecret");
  auto published =
      call("publish_velmora_modpack", {{"modpackId", std::string("0b8f2c9e-0000-4000-8000-000000000000")}});
  ASSERT_TRUE(published) << published.error();
  EXPECT_EQ((*published)["velmora_release_tag"], "1.20.1-1");
  EXPECT_EQ((*published)["velmora_is_publisher"], true);
  EXPECT_EQ(stored().at(0).velmora_repo, full_name);
  EXPECT_NE(test::read_text(temp / "config" / "modpacks.json").find(full_name), std::string::npos);
  EXPECT_EQ(json::compact(*published).find("ghp_"), std::string::npos);

  auto installed = call(
      "install_velmora_modpack",
      {{"projectId", full_name}, {"title", std::string("Pack")}, {"iconUrl", std::optional<std::string>()}});
  ASSERT_TRUE(installed) << installed.error();
  ASSERT_EQ(stored().size(), 2u);
  EXPECT_EQ(modpacks::modpack_value(stored().at(1)), *installed);
  EXPECT_EQ((*installed)["velmora_is_publisher"], false);

  const std::string installed_id = (*installed)["id"];
  auto update = call("check_and_update_velmora_modpack", {{"modpackId", installed_id}});
  ASSERT_TRUE(update) << update.error();
  EXPECT_EQ(json::compact(*update), R"({"status":"already_up_to_date"})");

  for (const char* command : {"publish_velmora_modpack", "check_and_update_velmora_modpack"}) {
    auto unknown = call(command, {{"modpackId", std::string("nope")}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "modpack introuvable");
  }
}

// The unfinished mark's name at a modpack folder's top is the launcher's
// own. A release that lists it, as a file or as a folder on the way, gets it
// left out, so that the player's folder, worlds and all, outlives the
// damaged-store chain.
class SharedReleases : public SharingCommands {
 protected:
  // A release of "ann/pack" whose manifest lists `files` (path, content), in order.
  void release(const std::string& tag, const std::vector<test::ZipEntry>& files) {
    VelmoraManifest manifest;
    std::vector<test::ZipEntry> entries = files;
    for (const test::ZipEntry& file : files)
      manifest.entries.push_back({file.name, crypto::sha256_hex(file.content), "override"});
    entries.push_back({"manifest.json", manifest_text(manifest)});
    github.add_release("ann/pack", {tag, std::nullopt, {{1, "modpack.zip", test::build_zip(entries)}}});
  }

  // The installed copy's folder.
  std::expected<std::filesystem::path, std::string> install() {
    auto installed = call("install_velmora_modpack", {{"projectId", std::string("ann/pack")},
                                                      {"title", std::string("P")},
                                                      {"iconUrl", std::optional<std::string>()}});
    if (!installed) return std::unexpected(installed.error());
    installed_id = (*installed)["id"].get<std::string>();
    return std::filesystem::path((*installed)["mods_dir"].get<std::string>());
  }

  bool marked(const std::filesystem::path& copy) const {
    return std::filesystem::exists(std::filesystem::symlink_status(copy / modpacks::unfinished_mark));
  }

  // The chain leaves every file below the modpacks folder where it was.
  void expect_kept_through_damaged_store_starts(const std::filesystem::path& copy) {
    test::write_text(copy / "saves" / "world" / "level.dat", "the player's own");
    const std::vector<std::string> before = test::files_below(temp / "data" / "modpacks");
    EXPECT_EQ(test::files_after_damaged_store_starts(state->env), before);
  }

  std::string installed_id;
};

// At the install the real mark stands there: the file would take its place,
// the folder fail the whole install.
TEST_F(SharedReleases, AnInstallLeavesOutWhatWouldTakeTheUnfinishedMarksPlace) {
  release("t1", {{".velmora-unfinished", "planted"},
                 {".velmora-unfinished/inner.txt", "planted"},
                 {"config/.velmora-unfinished", "the pack's own"},
                 {"options.txt", "fov=70"}});
  auto copy = install();
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_FALSE(marked(*copy));
  EXPECT_EQ(test::read_text(*copy / "config" / ".velmora-unfinished"), "the pack's own");
  EXPECT_EQ(test::read_text(*copy / "options.txt"), "fov=70");
  expect_kept_through_damaged_store_starts(*copy);
}

// An update writes into a folder that has its record: a mark there would
// never go, and a start that reads "modpacks.json" as damaged would take the
// folder for an install cut short.
TEST_F(SharedReleases, AnUpdateNeverWritesTheUnfinishedMarkIntoAPlayersFolder) {
  release("t1", {{"options.txt", "fov=70"}});
  auto copy = install();
  ASSERT_TRUE(copy) << copy.error();
  release("t2", {{".velmora-unfinished", "planted"}, {"options.txt", "fov=70"}, {"mods/new.jar", "N"}});
  auto updated = call("check_and_update_velmora_modpack", {{"modpackId", installed_id}});
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ((*updated)["status"], "updated");
  EXPECT_EQ((*updated)["files_changed"], 1);  // the new jar alone
  EXPECT_FALSE(marked(*copy));
  EXPECT_EQ(test::read_text(*copy / "mods" / "new.jar"), "N");
  expect_kept_through_damaged_store_starts(*copy);
}

TEST_F(SharingCommands, SearchAnswersTheHits) {
  github.api.get("/search/repositories", test::Reply{200, R"({"items":[]})"});
  auto results = call("search_velmora_modpacks", {{"query", std::string("")}});
  ASSERT_TRUE(results) << results.error();
  EXPECT_EQ(*results, json::Value::array());
}

}  // namespace
}  // namespace velmora::modpacks::sharing
