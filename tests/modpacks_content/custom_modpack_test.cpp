#include "modpacks/content/custom_modpack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/commands.h"
#include "support/modpack_state.h"

namespace velmora::modpacks {
namespace {

namespace stdfs = std::filesystem;

// create_custom_modpack as the page calls it.
std::expected<InstalledModpack, std::string> create(app::AppState& state, const std::string& title,
                                                    const std::string& loader,
                                                    const std::optional<std::string>& loader_version) {
  return test::Commands(state).modpack(
      "create_custom_modpack",
      {{"title", title},
       {"gameVersion", "1.20.1"},
       {"loader", loader},
       {"loaderVersion", loader_version ? json::Value(*loader_version) : json::Value()}});
}

TEST(CustomModpack, FolderRecordAndStoreFile) {
  test::TempDir dir;
  auto state = test::modpack_state(dir, "http://127.0.0.1:1/v2");
  auto made = create(*state, "Mon pack", "fabric", std::nullopt);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->id.size(), 36u);
  EXPECT_EQ(made->mods_dir, (dir / "data" / "modpacks" / made->id).string());
  EXPECT_TRUE(stdfs::is_directory(made->mods_dir));
  EXPECT_TRUE(stdfs::is_empty(made->mods_dir));
  EXPECT_EQ(made->modrinth_project_id, "");
  EXPECT_EQ(made->title, "Mon pack");
  EXPECT_EQ(made->version_number, "personnalisé");
  EXPECT_EQ(made->game_version, "1.20.1");
  EXPECT_EQ(made->loader, "fabric");
  EXPECT_FALSE(made->loader_version);
  EXPECT_EQ(made->source, "custom");
  EXPECT_TRUE(made->items.empty());
  EXPECT_EQ(state->modpacks.list(), std::vector<InstalledModpack>{*made});

  const auto file = nlohmann::json::parse(test::read_text(dir / "config" / "modpacks.json"));
  ASSERT_EQ(file["modpacks"].size(), 1u);
  EXPECT_TRUE(file["modpacks"][0].contains("loader_version"));
  EXPECT_TRUE(file["modpacks"][0]["loader_version"].is_null());
  EXPECT_EQ(file["modpacks"][0]["source"], "custom");
}

TEST(CustomModpack, TwoWithOneTitleAreTwoModpacks) {
  test::TempDir dir;
  auto state = test::modpack_state(dir, "http://127.0.0.1:1/v2");
  auto first = create(*state, "Pack", "quilt", "0.26.0");
  auto second = create(*state, "Pack", "quilt", "0.26.0");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->id, second->id);
  EXPECT_NE(first->mods_dir, second->mods_dir);
  EXPECT_EQ(first->loader_version, "0.26.0");
  EXPECT_EQ(state->modpacks.list().size(), 2u);
}

TEST(CustomModpack, AFolderThatCannotBeMadeRecordsNothing) {
  test::TempDir dir;
  test::write_text(dir / "data", "a file where the data folder belongs");
  auto state = test::modpack_state(dir, "http://127.0.0.1:1/v2");
  auto made = create(*state, "Pack", "fabric", std::nullopt);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().rfind("erreur disque: ", 0), 0u);
  EXPECT_TRUE(state->modpacks.list().empty());
  EXPECT_FALSE(stdfs::exists(dir / "config" / "modpacks.json"));
}

}  // namespace
}  // namespace velmora::modpacks
