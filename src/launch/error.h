// The launch's own failure texts. Every other failure of a launch is the text
// of the step that failed (the version install, the Java search, the loader
// install), unchanged.
//
//   the profile is not in the store      "Profil introuvable"
//   the modpack is not in the store      "modpack introuvable" (the store's own)
//   the modpack names no loader version  "version de loader manquante pour ce modpack"
//   any other unknown loader             "Loader \"{loader}\" non supporté."
//   the modpack's folder is not one of the launcher's own (edited by hand, say)
//                                        "erreur disque: le dossier du modpack \"{folder}\"
//                                         n'est pas dans le dossier des modpacks \"{modpacks}\""
//
// The game start (`LaunchError`):
//   spawn         "erreur au lancement du processus: {cause}"
//   exited_early  "le jeu a quitté immédiatement après le lancement (code {1 | signal 9}). Sortie Java :\n{output}"
#pragma once

#include <string>
#include <string_view>

#include "platform/process/exit_status.h"

namespace velmora::launch {

inline constexpr std::string_view profile_not_found_text = "Profil introuvable";
inline constexpr std::string_view loader_version_missing_text = "version de loader manquante pour ce modpack";
std::string loader_not_supported_text(std::string_view loader);
std::string foreign_modpack_folder_text(std::string_view folder, std::string_view modpacks);

struct LaunchError {
  enum class Kind { spawn, exited_early };
  Kind kind = Kind::spawn;
  std::string cause;           // spawn: the system's text
  process::ExitStatus status;  // exited_early
  std::string output;          // exited_early: the error log, or the output log when that is blank

  std::string text() const;
};

}  // namespace velmora::launch
