// The install of an older Forge installer (no processors): the universal jar
// copied out of the installer, the client libraries made present from the
// game's libraries service (all fetched at once), then their natives for this
// system extracted in list order, and "state.json" written last.
//
// Progress: "Extraction du jar universel...", "Téléchargement des
// libraries...", "Modloader (légat) installé."; a finished install whose
// universal jar and libraries are all present only "Modloader (légat) déjà
// installé." (install_check.h); one with a file gone is installed again.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "forge_install/error.h"
#include "forge_install/installer_archive.h"
#include "loaders/launch_info.h"
#include "platform/http/transfer_pool.h"
#include "platform/services/services.h"
#include "progress/progress.h"

namespace velmora::forge_install {

struct LegacyInstallRun {
  const Installer* installer = nullptr;
  std::filesystem::path work_dir;
  std::filesystem::path game_dir;
  std::filesystem::path natives_dir;
  std::string repository;              // the game's libraries service, with its final "/"
  http::TransferPool* pool = nullptr;  // every download of the run
  progress::Window window;
};

std::expected<loaders::LoaderLaunchInfo, ForgeInstallError> install_legacy(const LegacyInstallRun& run);

}  // namespace velmora::forge_install
