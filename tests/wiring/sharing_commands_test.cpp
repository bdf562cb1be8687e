// The shared-modpack commands over a fake code-hosting service: what they
// store and what they answer.
#include "wiring/sharing_commands.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/startup.h"
#include "modpacks/store/store.h"
#include "modpacks_sharing/fake_github.h"
#include "support/temp_dir.h"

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

TEST_F(SharingCommands, SearchAnswersTheHits) {
  github.api.get("/search/repositories", test::Reply{200, R"({"items":[]})"});
  auto results = call("search_velmora_modpacks", {{"query", std::string("")}});
  ASSERT_TRUE(results) << results.error();
  EXPECT_EQ(*results, json::Value::array());
}

}  // namespace
}  // namespace velmora::modpacks::sharing
