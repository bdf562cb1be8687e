/*
 * Builds the French text of an error from its kind, status and detail. Network and disk texts come
 * from the shared error forms and a deleted modpack's from the store, so the wording stays the
 * same across the program.
 */
#include "modpacks/sharing/error.h"

#include "errors/forms.h"
#include "modpacks/store/store.h"
#include "platform/fs/files.h"
#include "platform/fs/safe_path.h"
#include "platform/text/utf8.h"

namespace velmora::modpacks::sharing {
namespace {

// A long name by its two ends, where what tells it apart stands.
std::string ends_of(std::string_view name) {
  // Names up to 128 bytes stay whole; one of 200 loses its middle 72. A cut can split a UTF-8
  // character, so each end is made valid separately.
  constexpr std::size_t kept = 64;
  if (name.size() <= 2 * kept) return text::to_valid_utf8(name);
  return text::to_valid_utf8(name.substr(0, kept)) + "…" +
         text::to_valid_utf8(name.substr(name.size() - kept));
}

}  // namespace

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
    case Kind::NameTooLong:
      return "nom de fichier trop long pour l'archive (" + std::to_string(fs::max_path_bytes) +
             " octets au moins): \"" + ends_of(detail) + "\"";
    case Kind::ModpackGone:
      return modpacks::NotFound{}.text();
    // Leaves the switch for the final return, which also gives a value outside the cases a text.
    case Kind::NotFound:
      break;
  }
  return "dépôt Velmora introuvable, sans Release publiée, ou sans modpack.zip";
}

}  // namespace velmora::modpacks::sharing
