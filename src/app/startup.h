// Start-up: the folders, the endpoints, the seal key, and the three stores
// loaded from disk, ready to become the one AppState of the run.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "app/app_state.h"
#include "app/records.h"
#include "modpacks/store/records.h"

namespace velmora::app {

struct LoadedState {
  Environment env;
  AppSettings settings;
  modpacks::PersistedModpacks modpacks;
  PersistedState profiles;
};

// The running process's environment: paths::config_dir(), paths::data_dir(),
// load_services(config_dir), and the current user's seal key file.
Environment current_environment();

// Loads, in order, the profiles, the settings and the installed modpacks
// (migrating item sources). Missing or invalid files give empty stores or the
// defaults; nothing is written apart from one rewrite of "modpacks.json" after
// a migration. Once the settings name the game folder, the temporary files that
// interrupted writes left more than a day before `now` are removed from the
// configuration folder (top level), the parts of the game folder that the
// launcher writes ("versions", "libraries", "assets", "resources",
// "forge_cache", each whole) and the modpacks folder (fs/stale_temporaries.h).
// Then the folders of installs cut short go, as modpacks/store/unfinished.h
// says: a marked folder that no record names, once a day old; one that a record
// names only loses its mark; one that a record of a kept copy of a damaged
// "modpacks.json" names ("modpacks.json.invalid-<time>" in the configuration
// folder, modpacks/store/kept_copies.h) stays as it is. While "modpacks.json",
// or one of those copies, stands there but cannot be read, no folder is
// touched: the records it holds are unknown.
LoadedState load_app_state(Environment env,
                           std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
LoadedState load_app_state();  // with current_environment()

std::unique_ptr<AppState> make_app_state(LoadedState loaded);

// Creates the configuration folder, then reads "modpacks.json" in it; a
// missing or invalid file (one that is no regular file, is past a store's
// bound or is too large for the memory left among them: fs/store_file.h)
// gives an empty list, and one that stands there but cannot be read is
// marked `unreadable`. The path is set in every case.
modpacks::PersistedModpacks load_modpacks(const std::filesystem::path& config_dir);

// Items whose source is "unknown" take "curseforge" when their modpack's
// source is exactly "curseforge", else "modrinth". True when any changed.
bool migrate_item_sources(modpacks::PersistedModpacks& store);

}  // namespace velmora::app
