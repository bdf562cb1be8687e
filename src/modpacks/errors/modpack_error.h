// The error of every modpack operation; its text is what the modpack commands
// answer on failure.
//
//   network                  erreur réseau: {the HTTP client's text}
//   disk                     erreur disque: {the file system's text}; for a
//                            record whose folder is not its own (store/folders.h):
//                            erreur disque: le dossier du modpack "{mods_dir}"
//                            n'est pas dans le dossier des modpacks "{modpacks}"
//   no_version               aucune version disponible pour ce modpack
//   invalid_archive          fichier .mrpack invalide: {detail}; for an index or
//                            manifest declared past the 16 MB of a document:
//                            fichier .mrpack invalide: entrée "{name}" trop
//                            volumineuse (plus de 16777216 octets); for an
//                            entry or index path too long to be opened once
//                            placed: fichier .mrpack invalide: chemin trop long
//                            une fois placé (4096 octets au moins): "{the
//                            name's first 64 bytes}…"; for one with a step no
//                            folder can hold: fichier .mrpack invalide: nom
//                            trop long (255 octets au plus): "{the step's
//                            first 64 bytes}…"
//   missing_api_key          clé API CurseForge manquante : {what to do}
//   curseforge_refused       l'API CurseForge a refusé la requête pour le mod {id} (code {status}) : ...
//   curseforge_error         l'API CurseForge a renvoyé une erreur (code {status}) : ...
//   unsupported_content_type type de contenu "{type}" non supporté par CurseForge
//   invalid_curseforge_id    id de mod CurseForge invalide
//   not_found                modpack introuvable (the store's modpacks::NotFound)
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "modpacks/store/store.h"

namespace velmora::modpacks {

struct ModpackError {
  enum class Kind {
    network,
    disk,
    no_version,
    invalid_archive,
    missing_api_key,
    curseforge_refused,
    curseforge_error,
    unsupported_content_type,
    invalid_curseforge_id,
    not_found,
  };

  Kind kind = Kind::network;
  std::string detail;            // network, disk, invalid archive, content type
  std::uint64_t project_id = 0;  // curseforge_refused
  std::uint16_t status = 0;      // curseforge_refused, curseforge_error

  static ModpackError network(std::string cause);
  static ModpackError disk(std::string cause);
  // The system's message of a file error, as the launcher's other disk texts.
  static ModpackError disk(const std::error_code& error);
  static ModpackError no_version();
  static ModpackError invalid_archive(std::string detail);
  static ModpackError missing_api_key();
  static ModpackError curseforge_refused(std::uint64_t project_id, std::uint16_t status);
  static ModpackError curseforge_error(std::uint16_t status);
  static ModpackError unsupported_content_type(std::string content_type);
  static ModpackError invalid_curseforge_id();
  static ModpackError not_found();
  // The store's refusal of a record that is not (or no longer) there.
  ModpackError(NotFound) : kind(Kind::not_found) {}
  // The same, or the disk error of a store save that failed.
  ModpackError(const StoreError& error);
  ModpackError() = default;

  std::string text() const;
  friend bool operator==(const ModpackError&, const ModpackError&) = default;
};

}  // namespace velmora::modpacks
