// The launch: from a profile, a game version and perhaps an installed
// modpack, to a started game.
//
// In order, the first failure ending it with its French text:
//   1. the profile named by `profile_id`            "Profil introuvable"
//   2. a copy of the memory size and game folder (a relative folder is taken
//      from the current folder)
//   3. the vanilla install of `version`             the install's text
//   4. "Recherche d'une installation Java N..." and the Java search
//                                                   "aucune installation Java N+ ..."
//      a main class of the launch wrapper (the version's, or later the
//      loader's) runs only on Java N itself    the same text
//   5. with a modpack id: the record                "modpack introuvable"
//      its loader version                           "version de loader manquante pour ce modpack"
//      "fabric" / "quilt": their install            its text
//      "forge" / "neoforge": their install          its text
//      any other loader                             "Loader \"X\" non supporté."
//      and the game runs in the modpack's folder, made when missing; one
//      that is not below the data folder's "modpacks" (or passes through a
//      link)                                        "erreur disque: le dossier du modpack ..."
//   6. the classpath without repeats, then the game start and its watch.
//
// The launch's own texts are those of launch/error.h.
//
// Each store is locked once, only to copy from it; no lock is held while
// anything is awaited. No store is written.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "launch/error.h"
#include "launch/spawn_game.h"
#include "progress/progress.h"

namespace velmora::launch {

struct LaunchRequest {
  std::string profile_id;
  std::string version;
  std::optional<std::string> modpack_id;  // none: a vanilla launch
};

struct LaunchOptions {
  WatchOptions watch;
};

std::expected<void, LaunchFailure> launch_game(app::AppState& state, const progress::Window& window,
                                               const LaunchRequest& request,
                                               const LaunchOptions& options = {});

}  // namespace velmora::launch
