// An application state in a temporary folder for the modpack commands, with
// Modrinth (or every service) pointed at fake servers.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "platform/crypto/seal.h"
#include "support/temp_dir.h"

namespace velmora::test {

// A custom modpack of game version 1.20.1, as the new-modpack form records it.
inline modpacks::InstalledModpack custom_modpack(std::string id, std::string loader,
                                                 std::optional<std::string> loader_version,
                                                 const std::filesystem::path& folder) {
  modpacks::InstalledModpack record;
  record.id = std::move(id);
  record.title = "Pack";
  record.version_number = "personnalisé";
  record.game_version = "1.20.1";
  record.loader = std::move(loader);
  record.loader_version = std::move(loader_version);
  record.mods_dir = folder.string();
  record.source = "custom";
  return record;
}

// With every service as given, and the records' folders made, as the
// launcher leaves them.
inline std::unique_ptr<app::AppState> modpack_state(const TempDir& dir, services::Services services,
                                                    std::vector<modpacks::InstalledModpack> modpacks = {}) {
  std::filesystem::create_directories(dir / "config");
  for (const modpacks::InstalledModpack& modpack : modpacks)
    std::filesystem::create_directories(modpack.mods_dir);
  modpacks::PersistedModpacks store{std::move(modpacks), (dir / "config" / "modpacks.json").string()};
  return std::make_unique<app::AppState>(app::Environment{dir / "config", dir / "data", std::move(services),
                                                          crypto::Sealer(dir / "keys" / "seal.key")},
                                         app::AppSettings{}, std::move(store), app::PersistedState{});
}

inline std::unique_ptr<app::AppState> modpack_state(const TempDir& dir, std::string modrinth_api,
                                                    std::vector<modpacks::InstalledModpack> modpacks = {}) {
  services::Services services = services::Services::defaults();
  services.modrinth_api = std::move(modrinth_api);
  return modpack_state(dir, std::move(services), std::move(modpacks));
}

}  // namespace velmora::test
