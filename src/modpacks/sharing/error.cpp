#include "modpacks/sharing/error.h"

#include "errors/forms.h"
#include "modpacks/store/store.h"
#include "platform/fs/files.h"

namespace velmora::modpacks::sharing {

VelmoraError VelmoraError::disk(const std::error_code& error) { return disk(fs::disk_error_text(error)); }

std::string VelmoraError::text() const {
  switch (kind) {
    case Kind::MissingToken:
      return "jeton d'accès personnel GitHub manquant — colle-en un dans les Paramètres (scope "
             "\"public_repo\")";
    case Kind::Network:
      return errors::network(detail);
    case Kind::Disk:
      return errors::disk(detail);
    case Kind::Api:
      return "l'API GitHub a renvoyé une erreur (code " + std::to_string(status) + "): " + detail;
    case Kind::Archive:
      return "archive Velmora invalide: " + detail;
    case Kind::ModpackGone:
      return modpacks::NotFound{}.text();
    case Kind::NotFound:
      break;
  }
  return "dépôt Velmora introuvable, sans Release publiée, ou sans modpack.zip";
}

}  // namespace velmora::modpacks::sharing
