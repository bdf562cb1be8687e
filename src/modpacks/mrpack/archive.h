// Reading a ".mrpack" archive: its index "modrinth.index.json" at the root and
// the files under "overrides/" to copy into the modpack folder.
//
// The archive is read from a file (the install streams the download to disk
// first) or from memory; override contents are streamed out one at a time,
// so the overrides are never held in memory together.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "modpacks/errors/modpack_error.h"
#include "modpacks/mrpack/index.h"
#include "modpacks/store/folders.h"
#include "platform/zip/reader.h"

namespace velmora::modpacks {

struct MrpackOverride {
  std::size_t entry = 0;  // position in the archive
  std::string path;       // relative to the modpack folder
  friend bool operator==(const MrpackOverride&, const MrpackOverride&) = default;
};

struct MrpackContents {
  MrpackIndex index;
  std::vector<MrpackOverride> overrides;  // in archive order
};

// Opening fails with "fichier .mrpack invalide: archive illisible: {zip text}",
// or with the disk error for a file that cannot be opened at all (or a folder).
std::expected<zip::Archive, ModpackError> open_mrpack_file(const std::filesystem::path& path);
std::expected<zip::Archive, ModpackError> open_mrpack_bytes(std::string bytes);

// The index and the override list. Failures, each stopping the reading:
//   no "modrinth.index.json" at the root   invalid archive "modrinth.index.json manquant"
//   one past 16 MB                         invalid archive "entrée "modrinth.index.json"
//                                            trop volumineuse (plus de 16777216 octets)"
//   its content damaged                    disk
//   not a valid index (BOM, bad UTF-8,     invalid archive "index invalide: {reader text}"
//     trailing text, a bad record)
//   an entry that cannot be opened         invalid archive "entrée illisible: {zip text}"
// Overrides: file entries whose name begins with "overrides/", that prefix
// taken off once; folder entries and names that would leave the modpack
// folder (absolute, drive, "..") give nothing.
// An override or an index path that would not fit below `destination`, the
// modpack folder they go to (fs/safe_path.h: fits_below), is the invalid
// archive "chemin trop long une fois placé (4096 octets au moins):
// "{name}…"", or for a step past 255 bytes "nom trop long (255 octets au
// plus): "{step}…"", before anything is written.
// The whole text of the root entry `name` (a modpack archive's index or
// manifest): absent or unopenable is the invalid archive "{name} manquant",
// one declared past the 16 MB of a document the invalid archive "entrée
// "{name}" trop volumineuse (plus de N octets)" (refused before it is read),
// damaged content the disk error.
std::expected<std::string, ModpackError> read_root_document(const zip::Archive& archive,
                                                            std::string_view name);

std::expected<MrpackContents, ModpackError> read_mrpack_archive(const zip::Archive& archive,
                                                                const std::filesystem::path& destination);

// Streams one override into `target` (its parent folder must exist) through a
// temporary sibling, replacing a file already there. A damaged entry or a
// failed write is the disk error, and leaves no partial file.
std::expected<void, ModpackError> write_override(const zip::Archive& archive,
                                                 const MrpackOverride& override_entry,
                                                 const std::filesystem::path& target);

// Streams every override into `folder`, in order, making their parent folders
// without following a link (a link met is the disk error) and holding one of
// them open at a time, however many the archive spans; a path that would
// leave `folder`, or that leads to the unfinished mark's name at its top
// (folders.h), is skipped. The first failure stops it, keeping the files
// already written.
std::expected<void, ModpackError> write_overrides(const zip::Archive& archive,
                                                  const std::vector<MrpackOverride>& overrides,
                                                  const ModpackFolder& folder);

}  // namespace velmora::modpacks
