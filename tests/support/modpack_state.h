// An application state in a temporary folder for the modpack commands, with
// Modrinth (or every service) pointed at fake servers.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "platform/crypto/seal.h"
#include "support/temp_dir.h"

namespace velmora::test {

// With every service as given.
inline std::unique_ptr<AppState> modpack_state(const TempDir& dir, Services services,
                                               std::vector<InstalledModpack> modpacks = {}) {
  std::filesystem::create_directories(dir / "config");
  PersistedModpacks store{std::move(modpacks), (dir / "config" / "modpacks.json").string()};
  return std::make_unique<AppState>(Environment{dir / "config", dir / "data", std::move(services),
                                                crypto::Sealer(dir / "keys" / "seal.key")},
                                    AppSettings{}, std::move(store), PersistedState{});
}

inline std::unique_ptr<AppState> modpack_state(const TempDir& dir, std::string modrinth_api,
                                               std::vector<InstalledModpack> modpacks = {}) {
  Services services = Services::defaults();
  services.modrinth_api = std::move(modrinth_api);
  return modpack_state(dir, std::move(services), std::move(modpacks));
}

}  // namespace velmora::test
