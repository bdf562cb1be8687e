// "modpack.zip": every file of a modpack folder under its "/" path, then
// "manifest.json" last. The archive lives in a file on both sides, so neither
// a publish nor an install holds the whole modpack in memory.
//
// Written: deflate entries, no folder entries, names as given. Read: the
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
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zip/reader.h"
#include "modpacks/sharing/error.h"
#include "modpacks/sharing/manifest.h"

namespace velmora::sharing {

struct ArchiveFile {
  std::string name;              // the entry's name, "/" between parts
  std::filesystem::path source;  // the file packed under it
};

// Writes the archive to `target` (through a temporary sibling).
Result<void> write_velmora_archive(const std::filesystem::path& target, const std::vector<ArchiveFile>& files,
                                   std::string manifest_json);

class VelmoraArchive {
 public:
  static Result<VelmoraArchive> open(const std::filesystem::path& archive_file);

  const VelmoraManifest& manifest() const { return manifest_; }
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

}  // namespace velmora::sharing
