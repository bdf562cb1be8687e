// An application state in a temporary folder for the modpack commands, with
// Modrinth pointed at a fake server.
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

inline std::unique_ptr<AppState> modpack_state(const TempDir& dir, std::string modrinth_api,
                                               std::vector<InstalledModpack> modpacks = {}) {
  Services services = Services::defaults();
  services.modrinth_api = std::move(modrinth_api);
  std::filesystem::create_directories(dir / "config");
  PersistedModpacks store{std::move(modpacks), (dir / "config" / "modpacks.json").string()};
  return std::make_unique<AppState>(Environment{dir / "config", dir / "data", std::move(services),
                                                crypto::Sealer(dir / "keys" / "seal.key")},
                                    AppSettings{}, std::move(store), PersistedState{});
}

}  // namespace velmora::test
