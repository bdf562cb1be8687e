/*
 * Words a failed start in French, from the cause for a spawn failure, otherwise from the exit
 * status and Java's output.
 */
#include "launch/params.h"

namespace velmora::launch {

std::string LaunchError::text() const {
  if (kind == Kind::spawn) return "erreur au lancement du processus: " + cause;
  return "le jeu a quitté immédiatement après le lancement (code " + status.text() + "). Sortie Java :\n" + output;
}

}  // namespace velmora::launch
