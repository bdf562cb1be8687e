// "modpack.zip": every file of a modpack folder under its "/" path, then
// "manifest.json" last. The archive lives in a file on both sides, so neither
// a publish nor an install holds the whole modpack in memory.
//
// Written: deflate entries, no folder entries, names as given, the files
// deflated on several threads into the same bytes as on one. Each file is
// read once, through the descriptor opened below the modpack folder without
// following a link (fs/folder_entries.h: open_walked_file), and the manifest's digests
// are taken from the very bytes packed. Read: the
// manifest is read and checked before anything else; the file map keeps every
// other entry by its exact name (a later entry of one name wins), leaving out
// folder entries (a name ending in "/" or "\") and every "manifest.json" at
// the root. Names are only keys here: whoever writes a file from one checks
// its manifest path first.
//
// Failures (all `VelmoraError`): Archive "échec d'écriture de l'archive: {}",
// "échec de finalisation de l'archive: {}", "archive illisible: {}",
// "manifest.json manquant dans l'archive", "manifeste invalide: {}",
// "entrée illisible: {}", "entrée "manifest.json" trop volumineuse (plus de N
// octets)" for a manifest declared past the 16 MB of a document (refused
// before it is read); Disk for an unreadable source file or a damaged entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "modpacks/sharing/error.h"
#include "modpacks/sharing/manifest.h"
#include "platform/fs/fd.h"
#include "platform/zip/reader.h"

namespace velmora::modpacks::sharing {

struct ArchiveFile {
  std::string name;                // the entry's name, "/" between parts
  std::filesystem::path relative;  // the file packed under it, below the folder
  std::uint64_t size = 0;          // as listed, when known: a large file is deflated early
};

// Makes the manifest's text from the files' SHA-256 digests (lower-case hex,
// in the order of the files).
using ManifestMaker = std::function<std::string(const std::vector<std::string>& digests)>;

struct ArchiveWriting {
  unsigned threads = 1;  // that deflate the files
  std::time_t time = 0;  // of every entry
};

// Writes the archive of `files`, read below the folder open at `folder`, to
// `target` (through a temporary sibling), then the manifest `make_manifest`
// gives as the last entry, once every file is read. A file named as the
// manifest is not packed (its digest is empty); the others' names must
// differ. A file that cannot be opened or read fails with the disk
// error, before anything is in place.
Result<void> write_velmora_archive(const std::filesystem::path& target, const fs::Fd& folder,
                                   const std::vector<ArchiveFile>& files, const ManifestMaker& make_manifest,
                                   const ArchiveWriting& writing);

class VelmoraArchive {
 public:
  static Result<VelmoraArchive> open(const std::filesystem::path& archive_file);

  const VelmoraManifest& manifest() const { return manifest_; }
  // The Archive error "chemin trop long une fois placé (4096 octets au
  // moins): "{path}…"" (or "nom trop long (255 octets au plus): "{step}…""
  // for a step past 255 bytes) for the first manifest path that stays inside
  // `folder` but would not fit below it (fs/safe_path.h: fits_below): checked
  // before anything of the archive is written there.
  Result<void> check_path_lengths(const std::filesystem::path& folder) const;
  bool has_file(std::string_view name) const { return files_.contains(std::string(name)); }
  std::vector<std::string> file_names() const;
  // The entry's content, whole.
  Result<std::string> read(std::string_view name) const;
  // Streams the entry into `target` through a temporary sibling; the parent
  // folder must exist.
  Result<void> extract(std::string_view name, const std::filesystem::path& target) const;

 private:
  VelmoraArchive(zip::Archive archive, VelmoraManifest manifest, std::map<std::string, std::size_t> files)
      : archive_(std::move(archive)), manifest_(std::move(manifest)), files_(std::move(files)) {}
  Result<void> stream(std::string_view name, const zip::ChunkSink& sink) const;

  zip::Archive archive_;
  VelmoraManifest manifest_;
  std::map<std::string, std::size_t> files_;  // entry name -> index
};

}  // namespace velmora::modpacks::sharing
