#include "app/startup.h"

#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/profiles_store.h"
#include "app/settings_store.h"
#include "modpacks/store/store.h"
#include "modpacks/store/unfinished.h"
#include "paths/paths.h"
#include "platform/fs/beneath.h"
#include "platform/fs/folder_entries.h"
#include "platform/fs/stale_temporaries.h"
#include "platform/fs/store_file.h"

namespace velmora::app {

namespace {

// The parts of the game folder that the launcher writes (the version
// installer, the oldest games' sounds copied by name, the loader installs and
// the Forge installer's work folder). The rest is the game's and the player's
// own (worlds, screenshots, or a whole home folder chosen as game folder):
// never read at start.
constexpr std::string_view game_folder_parts_written[] = {"versions", "libraries", "assets", "resources",
                                                          "forge_cache"};

// Where modpack work leaves temporaries: the archives and item downloads at
// the top of "modpacks", and anywhere in a modpack's own folder (an archive
// places its files where it says). Each folder is a tree of its own, so one
// that cannot be walked leaves the others swept.
void remove_stale_modpack_temporaries(const std::filesystem::path& data_dir,
                                      const fs::StaleTemporaries& stale) {
  const std::filesystem::path root = modpacks::modpacks_dir(data_dir);
  fs::remove_stale_temporaries(root, fs::Depth::top_level, stale);
  auto folder = fs::open_folder(root);
  if (!folder) return;
  auto names = fs::names_in(*folder);
  if (!names) return;
  const std::vector<std::string_view> parts(names->begin(), names->end());
  fs::remove_stale_temporaries_below(root, parts, stale);
}

}  // namespace

Environment current_environment() {
  std::filesystem::path config = paths::config_dir();
  std::filesystem::path data = paths::data_dir();
  services::Services services = services::load_services(config);
  return Environment{std::move(config), std::move(data), std::move(services),
                     crypto::Sealer(crypto::Sealer::default_key_file())};
}

modpacks::PersistedModpacks load_modpacks(const std::filesystem::path& config_dir) {
  std::error_code ignored;
  std::filesystem::create_directories(config_dir, ignored);
  const std::filesystem::path path = config_dir / modpacks::modpacks_file_name;
  auto read = fs::read_store(path, modpacks::parse_modpacks);
  modpacks::PersistedModpacks store;
  if (read.record) store.modpacks = std::move(*read.record);
  store.unreadable = read.unreadable;
  store.path = path.string();
  return store;
}

bool migrate_item_sources(modpacks::PersistedModpacks& store) {
  bool changed = false;
  for (modpacks::InstalledModpack& modpack : store.modpacks) {
    const char* target = modpack.source == "curseforge" ? "curseforge" : "modrinth";
    for (modpacks::ModpackContentItem& item : modpack.items) {
      if (item.source != "unknown") continue;
      item.source = target;
      changed = true;
    }
  }
  return changed;
}

LoadedState load_app_state(Environment env, std::chrono::system_clock::time_point now) {
  PersistedState profiles = load_profiles(env.config_dir, env.sealer);
  AppSettings settings = load_settings(env);
  const fs::StaleTemporaries stale{now};
  fs::remove_stale_temporaries(env.config_dir, fs::Depth::top_level, stale);
  fs::remove_stale_temporaries_below(settings.game_dir, game_folder_parts_written, stale);
  // Modpack installs leave downloads and archives half-written on a crash too.
  remove_stale_modpack_temporaries(env.data_dir, stale);
  modpacks::PersistedModpacks modpacks = load_modpacks(env.config_dir);
  // A failed save is redone at the next start, which migrates the same records again.
  if (migrate_item_sources(modpacks)) (void)modpacks::save_modpacks(modpacks);
  // Installs cut short leave their folders marked; those no record names go a
  // day later. A file that could not be read names none: every folder stays.
  // The records of a damaged file that a save replaced live on in its kept copies.
  if (!modpacks.unreadable)
    modpacks::remove_unfinished_modpack_folders(env.data_dir, modpacks.modpacks, stale,
                                                [&] { return modpacks::read_kept_copies(env.config_dir); });
  return LoadedState{std::move(env), std::move(settings), std::move(modpacks), std::move(profiles)};
}

LoadedState load_app_state() { return load_app_state(current_environment()); }

std::unique_ptr<AppState> make_app_state(LoadedState loaded) {
  return std::make_unique<AppState>(std::move(loaded.env), std::move(loaded.settings),
                                    std::move(loaded.modpacks), std::move(loaded.profiles));
}

}  // namespace velmora::app
