/*
 * Builds the message text for a launch that did not start the game. LaunchRefusal and LaunchError
 * word their own cases, borrowing the modpack, disk and process modules' forms where those exist,
 * and LaunchFailure forwards to the error it holds.
 */
#include "launch/error.h"

#include "errors/forms.h"
#include "modpacks/store/store.h"
#include "platform/process/error.h"

namespace velmora::launch {

std::string LaunchRefusal::text() const {
  switch (kind) {
    case Kind::profile_not_found:
      return "Profil introuvable";
    case Kind::modpack_not_found:
      return modpacks::NotFound{}.text();
    case Kind::loader_version_missing:
      return "version de loader manquante pour ce modpack";
    case Kind::loader_not_supported:
      return "Loader \"" + subject + "\" non supporté.";
    case Kind::modpack_folder:
      return errors::disk(subject);
    case Kind::no_current_folder:
      return process::Error{error}.text();
  }
  // Reached only when kind holds none of the listed values.
  return {};
}

std::string LaunchError::text() const {
  if (kind == Kind::spawn) return "erreur au lancement du processus: " + cause;
  return "le jeu a quitté immédiatement après le lancement (code " + status.text() + "). Sortie Java :\n" +
         output;
}

std::string LaunchFailure::text() const {
  // Each type in the variant needs a text() const returning the same type, or this does not
  // compile.
  return std::visit([](const auto& error) { return error.text(); }, cause);
}

}  // namespace velmora::launch
