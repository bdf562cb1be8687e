/*
 * Picks the French message for a failed loader install by its kind.
 */
#include "loaders/fabric_error.h"

#include "errors/forms.h"

namespace velmora::loaders {

std::string FabricInstallError::text() const {
  switch (kind) {
    case Kind::network:
      return errors::network(cause);
    case Kind::disk:
      return errors::disk(cause);
    case Kind::not_published:
      return "aucun profil " + loader + " " + loader_version + " publié pour Minecraft " + game_version;
  }
  // Reached only if `kind` holds a value outside the three enumerators.
  return cause;
}

}  // namespace velmora::loaders
