/*
 * Creates custom modpacks through the page's command, and once directly, then checks what a
 * creation leaves behind: the returned record, the folder on disk and the entry in modpacks.json.
 * The first tests cover success, a repeated title and a disk failure. The last two cover a
 * creation that stops between making the folder and storing its record, where the folder has to go
 * either at a later start or at the end of the run. Every test works in its own temporary
 * directory.
 */
#include "modpacks/content/custom_modpack.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "app/state_fixture.h"
#include "modpacks/store/folders.h"
#include "support/bounded_child.h"
#include "support/commands.h"
#include "support/modpack_state.h"

namespace velmora::modpacks {
namespace {

namespace stdfs = std::filesystem;

// create_custom_modpack as the page calls it.
std::expected<InstalledModpack, std::string> create(app::AppState& state, const std::string& title,
                                                    const std::string& loader,
                                                    const std::optional<std::string>& loader_version) {
  // An absent loader version is sent as an explicit JSON null, so the command receives the same
  // four arguments in every call.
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
  // The id names the folder, not the title, which is what lets two modpacks share a title without
  // sharing a folder.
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
  // An absent loader version is written as a null member and not left out, so the key's presence
  // and its null value are checked separately.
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
  // A regular file at this path makes it impossible to create folders below it, which gives a disk
  // error without changing any permissions.
  test::write_text(dir / "data", "a file where the data folder belongs");
  auto state = test::modpack_state(dir, "http://127.0.0.1:1/v2");
  auto made = create(*state, "Pack", "fabric", std::nullopt);
  ASSERT_FALSE(made);
  // Finding the text at index 0 makes this a prefix check; what follows the prefix comes from the
  // failure itself and is left open.
  EXPECT_EQ(made.error().rfind("erreur disque: ", 0), 0u);
  EXPECT_TRUE(state->modpacks.list().empty());
  EXPECT_FALSE(stdfs::exists(dir / "config" / "modpacks.json"));
}

// The folders below `modpacks`.
std::set<std::string> folders_in(const stdfs::path& modpacks) {
  std::set<std::string> names;
  // Directory iteration has no fixed order, so the names go into a set that can be compared
  // directly.
  for (const auto& entry : stdfs::directory_iterator(modpacks))
    names.insert(entry.path().filename().string());
  return names;
}

// A launcher killed after the new folder is made and before its record is
// saved (beside a large store the save takes a while) leaves the folder
// marked, so a start a day later removes it; a created modpack's folder
// loses its mark once its record is saved, and stays with its world.
TEST(CustomModpack, AFolderLeftByAKillBeforeItsRecordIsSavedGoesADayLater) {
  test::TempDir dir;
  const app::Environment env = test::temp_environment(dir);
  auto created = create(*app::make_app_state(app::load_app_state(env)), "Mon pack", "fabric", std::nullopt);
  ASSERT_TRUE(created) << created.error();
  // symlink_status does not follow links, so even a dangling link under the mark's name would
  // count as still there.
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(stdfs::path(created->mods_dir) / unfinished_mark)));
  test::write_text(stdfs::path(created->mods_dir) / "saves" / "world" / "level.dat", "the player's own");

  // The kill ends the whole process, so it has to happen in a child. A normal return of 0 would
  // mean the save step was never reached, and the check on the code below would fail.
  const int code = test::run_bounded([&] {
    app::LoadedState loaded = app::load_app_state(env);
    // The state is put together by hand so that its save callback can be replaced by one that
    // kills the process. SIGKILL cannot be caught, so no destructor gets a chance to tidy the
    // folder away.
    app::AppState state(std::move(loaded.env), std::move(loaded.settings), std::move(loaded.modpacks),
                        std::move(loaded.profiles), [](const PersistedModpacks&) {
                          ::raise(SIGKILL);
                          return std::expected<void, fs::SaveError>();
                        });
    (void)create(state, "Tué", "fabric", std::nullopt);
    return 0;
  });
  ASSERT_EQ(code, -SIGKILL);
  const stdfs::path modpacks = env.data_dir / "modpacks";
  ASSERT_EQ(folders_in(modpacks).size(), 2u);

  // Loading takes the current time as an argument, so the test moves the clock instead of waiting.
  // The load itself does the removal: at 23 hours both folders remain, at 25 hours only the
  // recorded one does.
  const auto now = std::chrono::system_clock::now();
  EXPECT_EQ(app::load_app_state(env, now + std::chrono::hours(23)).modpacks.modpacks.size(), 1u);
  EXPECT_EQ(folders_in(modpacks).size(), 2u);  // within the day it may be a creation still running
  (void)app::load_app_state(env, now + std::chrono::hours(25));
  EXPECT_EQ(folders_in(modpacks), std::set<std::string>{created->id});
  EXPECT_EQ(test::read_text(stdfs::path(created->mods_dir) / "saves" / "world" / "level.dat"),
            "the player's own");
}

// The new folder is this run's own until its record is stored: the end of
// the run removes it, as it removes an install's.
TEST(CustomModpack, TheEndOfTheRunRemovesAFolderWhoseRecordIsNotStored) {
  test::TempDir dir;
  UnfinishedModpacks unfinished(dir / "data");
  const ModpackStore store(PersistedModpacks{{}, (dir / "modpacks.json").string()});
  // Called directly, the function returns a record that nobody puts in the store, so the folder
  // keeps its mark and the store stays empty.
  auto made = create_custom_modpack(unfinished, {"Pack", "1.20.1", "fabric", std::nullopt});
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_TRUE(stdfs::is_regular_file(stdfs::path(made->mods_dir) / unfinished_mark));
  unfinished.end(store, std::chrono::seconds(2));
  EXPECT_FALSE(stdfs::exists(made->mods_dir));
}

}  // namespace
}  // namespace velmora::modpacks
