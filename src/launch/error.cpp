#include "launch/error.h"

#include "errors/forms.h"
#include "modpacks/store/folders.h"

namespace velmora::launch {

std::string loader_not_supported_text(std::string_view loader) {
  return "Loader \"" + std::string(loader) + "\" non supporté.";
}

std::string foreign_modpack_folder_text(std::string_view folder, std::string_view modpacks) {
  return errors::disk(modpacks::foreign_modpack_folder_cause(folder, modpacks));
}

std::string LaunchError::text() const {
  if (kind == Kind::spawn) return "erreur au lancement du processus: " + cause;
  return "le jeu a quitté immédiatement après le lancement (code " + status.text() + "). Sortie Java :\n" + output;
}

}  // namespace velmora::launch
