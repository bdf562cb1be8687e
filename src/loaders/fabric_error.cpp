#include "loaders/fabric_error.h"

namespace velmora::loaders {

std::string FabricInstallError::text() const {
  switch (kind) {
    case Kind::network:
      return "erreur réseau: " + cause;
    case Kind::disk:
      return "erreur disque: " + cause;
    case Kind::not_published:
      return "aucun profil " + loader + " " + loader_version + " publié pour Minecraft " + game_version;
  }
  return cause;
}

}  // namespace velmora::loaders
