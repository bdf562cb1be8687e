// Why a launch did not start the game (`LaunchFailure`): the error of the
// step that failed (the version install, the Java search, the loader
// install, the game start), with its own text unchanged, or one of the
// launch's own refusals (`LaunchRefusal`):
//
//   the profile is not in the store      "Profil introuvable"
//   the modpack is not in the store      "modpack introuvable" (the store's own)
//   the modpack names no loader version  "version de loader manquante pour ce modpack"
//   any other unknown loader             "Loader \"{loader}\" non supporté."
//   the modpack's folder is not one of the launcher's own (edited by hand, say),
//   or cannot be made                    "erreur disque: {OwnFolderFailure::detail}"
//   the current folder is unreadable     "{the system's text} (os error N)"
//
// The game start (`LaunchError`):
//   spawn         "erreur au lancement du processus: {cause}"
//   exited_early  "le jeu a quitté immédiatement après le lancement (code {1 | signal 9}). Sortie Java
//   :\n{output}"
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "forge_install/error.h"
#include "java/error.h"
#include "loaders/fabric_error.h"
#include "platform/process/exit_status.h"
#include "versions/error.h"

namespace velmora::launch {

struct LaunchRefusal {
  enum class Kind {
    profile_not_found,
    modpack_not_found,
    loader_version_missing,
    loader_not_supported,
    modpack_folder,
    no_current_folder,
  };
  Kind kind = Kind::profile_not_found;
  std::string subject;    // loader_not_supported: the loader; modpack_folder: the disk error's detail
  std::error_code error;  // no_current_folder

  std::string text() const;
};

struct LaunchError {
  enum class Kind { spawn, exited_early };
  Kind kind = Kind::spawn;
  std::string cause;           // spawn: the system's text
  process::ExitStatus status;  // exited_early
  std::string output;          // exited_early: the error log, or the output log when that is blank

  std::string text() const;
};

struct LaunchFailure {
  std::variant<LaunchRefusal, LaunchError, versions::VersionError, java::JavaNotFound,
               loaders::FabricInstallError, forge_install::ForgeInstallError>
      cause;

  std::string text() const;
};

}  // namespace velmora::launch
