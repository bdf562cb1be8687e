// Makes one Forge or NeoForge version ready for one game version in the game
// folder, and gives what the launch adds to the game's command line.
//
// The work folder keeps the installer ("installer.jar", downloaded once when
// absent, streamed to its file) and, once an install has finished,
// "state.json" (written last). One transfer pool serves every download of a
// run. A modern installer (its profile has "processors") makes its libraries
// present (fetched together), resolves its data values, runs its client steps with `java`,
// copies the loader's version JSON to versions/{id}/{id}.json and reads the
// launch information from it; an older one goes on in install_legacy.
// Only one install runs per work folder at a time, in any process.
//
// A finished install (its "state.json" and version JSON there) is used as it
// is only while every file its launch needs is present (install_check.h);
// otherwise it runs again from its libraries on, as a first install does. An
// install whose steps all ran but left one of the step files the launch
// needs missing fails ("installation du modloader incomplète: {file}
// manque ..."), its record unwritten.
//
// Progress, in order: "Téléchargement de l'installeur {loader} {version}..."
// (only when downloading), then either "Modloader déjà installé." or
// "Téléchargement des libraries du modloader...", "Préparation des données
// d'installation...", the steps' texts, "Finalisation de l'installation...",
// "Modloader installé.". Nothing is sent on failure.
//
// An installer answer outside 2xx is "aucun installeur {loader} {version}
// trouvé pour Minecraft {game}"; a kept installer that is no readable archive
// is removed after the failure, so the next run downloads it again.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "forge_install/error.h"
#include "loaders/launch_info.h"
#include "platform/services/services.h"
#include "progress/progress.h"

namespace velmora::forge_install {

struct ForgeLikeRequest {
  std::filesystem::path game_dir;
  std::string game_version;
  std::string loader;  // "neoforge" selects NeoForge; anything else is Forge
  std::string loader_version;
  std::filesystem::path java;         // runs the install steps
  std::filesystem::path natives_dir;  // an older installer's natives go there
  progress::Window window;
  std::chrono::milliseconds step_time_limit = std::chrono::minutes(10);
};

std::expected<loaders::LoaderLaunchInfo, ForgeInstallError> ensure_forge_like_installed(
    const services::Services& services, const ForgeLikeRequest& request);

}  // namespace velmora::forge_install
