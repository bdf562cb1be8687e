/*
 * Builds the errors of the modpack code and turns them into the French messages shown to the user.
 * An error is a kind plus the few values its message needs: a detail text, a project id or an HTTP
 * status. The factories fill in what their kind uses and text() reads the same members back, so a
 * change to one side has to be matched on the other.
 */
#include "modpacks/errors/modpack_error.h"

#include <utility>

#include "errors/forms.h"
#include "platform/fs/files.h"

namespace velmora::modpacks {

namespace {

// Members other than kind and detail keep their defaults; the factories that need a project id or
// status set them afterwards.
ModpackError make(ModpackError::Kind kind, std::string detail = {}) {
  ModpackError error;
  error.kind = kind;
  error.detail = std::move(detail);
  return error;
}

}  // namespace

ModpackError ModpackError::network(std::string cause) { return make(Kind::network, std::move(cause)); }
ModpackError ModpackError::disk(std::string cause) { return make(Kind::disk, std::move(cause)); }
// The code becomes text right here, so a disk error holds its cause as text whichever overload
// made it.
ModpackError ModpackError::disk(const std::error_code& error) { return disk(fs::disk_error_text(error)); }

// Starts out as the not-found error and is replaced when the store failed for another reason.
// `save` is read only in that second case, where it must hold the failed save.
ModpackError::ModpackError(const StoreError& error) : ModpackError(NotFound{}) {
  if (!error.not_found()) *this = disk(error.save->error);
}

ModpackError ModpackError::no_version() { return make(Kind::no_version); }
ModpackError ModpackError::invalid_archive(std::string detail) {
  return make(Kind::invalid_archive, std::move(detail));
}
ModpackError ModpackError::missing_api_key() { return make(Kind::missing_api_key); }

// For a refusal tied to one mod: project 12 with status 403 reads "... pour le mod 12 (code 403)
// ...".
ModpackError ModpackError::curseforge_refused(std::uint64_t project_id, std::uint16_t status) {
  ModpackError error = make(Kind::curseforge_refused);
  error.project_id = project_id;
  error.status = status;
  return error;
}

// Leaves project_id unset, and its message accordingly names only the status.
ModpackError ModpackError::curseforge_error(std::uint16_t status) {
  ModpackError error = make(Kind::curseforge_error);
  error.status = status;
  return error;
}

ModpackError ModpackError::unsupported_content_type(std::string content_type) {
  return make(Kind::unsupported_content_type, std::move(content_type));
}

ModpackError ModpackError::invalid_curseforge_id() { return make(Kind::invalid_curseforge_id); }
ModpackError ModpackError::not_found() { return make(Kind::not_found); }

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// kind without a message.
std::string ModpackError::text() const {
  switch (kind) {
    case Kind::network:
      return errors::network(detail);
    case Kind::disk:
      return errors::disk(detail);
    case Kind::no_version:
      return "aucune version disponible pour ce modpack";
    // The prefix is the same for CurseForge archives and for downloads refused by their author, so
    // `detail` has to carry the actual reason.
    case Kind::invalid_archive:
      return "fichier .mrpack invalide: " + detail;
    case Kind::missing_api_key:
      return "clé API CurseForge manquante : renseignez une clé valide dans le réglage CURSEFORGE_API_KEY "
             "(elle s'obtient gratuitement sur la console développeur de CurseForge)";
    case Kind::curseforge_refused:
      return "l'API CurseForge a refusé la requête pour le mod " + std::to_string(project_id) + " (code " +
             std::to_string(status) + ") : clé API invalide ou expirée";
    case Kind::curseforge_error:
      return "l'API CurseForge a renvoyé une erreur (code " + std::to_string(status) +
             ") : clé invalide, expirée, ou requête incorrecte";
    case Kind::unsupported_content_type:
      return "type de contenu \"" + detail + "\" non supporté par CurseForge";
    case Kind::invalid_curseforge_id:
      return "id de mod CurseForge invalide";
    case Kind::not_found:
      return NotFound{}.text();
  }
  // Reached only if `kind` holds a value outside the cases above; the text is then empty.
  return {};
}

}  // namespace velmora::modpacks
