/*
 * Turns an UpdateError into French text chosen by its kind. Kinds with a cause append it or hand
 * it to the shared forms in errors, while the others are fixed sentences that ignore it.
 */
#include "shell/updater/update_error.h"

#include "errors/forms.h"

namespace velmora::shell::updater {

std::string UpdateError::text() const {
  switch (kind) {
    case Kind::network:
      return errors::network(cause);
    case Kind::manifest:
      return errors::parsing(cause);
    case Kind::version:
      return "version invalide: " + cause;
    case Kind::public_key:
      return "clé publique de mise à jour illisible: " + cause;
    case Kind::no_signature:
      return "aucune signature n'accompagne la mise à jour";
    case Kind::signature_format:
      return "signature de la mise à jour illisible: " + cause;
    case Kind::wrong_key:
      return "la mise à jour est signée par une autre clé que celle du launcher";
    case Kind::bad_signature:
      return "la signature de la mise à jour est invalide";
    case Kind::bad_trusted_comment:
      return "le commentaire signé de la mise à jour est invalide";
    case Kind::disk:
      return errors::disk(cause);
  }
  // Reached only when kind holds no named value, as each one returns above. Without a default
  // case, compilers can warn when a new kind is not handled.
  return cause;
}

}  // namespace velmora::shell::updater
