// Reading a CurseForge modpack archive, from its file (where it stays: the
// archive is never loaded whole) or from memory: "manifest.json" at the root
// and the files under the folder the manifest names as overrides.
// Override contents stay in the archive until they are streamed out one at a
// time (`write_override` of mrpack/archive.h), so that an archive unpacking
// to far more than its own size is never held unpacked in memory.
//
// Failures, each stopping the reading with no partial result:
//   a file that cannot be opened       disk
//   not a zip                          invalid archive "archive illisible: {zip text}"
//   no "manifest.json" at the root     invalid archive "manifest.json manquant"
//   one past 16 MB                     invalid archive "entrée "manifest.json" trop
//                                        volumineuse (plus de 16777216 octets)"
//   its content damaged                disk
//   not a valid manifest               invalid archive "manifest invalide: {reader text}"
//   an entry that cannot be opened     invalid archive "entrée illisible: {zip text}"
//   an override that would not fit     invalid archive "chemin trop long une fois placé
//     below `destination`, the           (4096 octets au moins): "{name}…"", or for a
//     modpack folder it goes to          step past 255 bytes "nom trop long (255 octets
//     (fs/safe_path.h: fits_below)       au plus): "{step}…""
// (an override's damaged content is the disk error when it is written out).
// Overrides: file entries whose name begins with the folder name followed by
// "/" (bytes compared, case kept), that prefix taken off; folder entries and
// paths that would leave the modpack folder (absolute, drive, "..") give nothing.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "modpacks/curseforge/records.h"
#include "modpacks/errors/modpack_error.h"
#include "modpacks/mrpack/archive.h"
#include "platform/zip/reader.h"

namespace velmora::modpacks {

struct CurseForgeArchive {
  zip::Archive archive;  // the overrides are read from it
  CurseForgeManifest manifest;
  std::vector<MrpackOverride> overrides;  // in archive order
};

std::expected<CurseForgeArchive, ModpackError> read_curseforge_archive(
    const std::filesystem::path& file, const std::filesystem::path& destination);
std::expected<CurseForgeArchive, ModpackError> read_curseforge_archive(
    std::string bytes, const std::filesystem::path& destination);

}  // namespace velmora::modpacks
