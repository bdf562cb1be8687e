// The installer jar of one install run, opened once from its file (read where
// it lies, never loaded whole) and read through that one handle, with the set
// of its entry names; and the two other jar operations of the install:
// unpacking a natives jar, and the main class a processor jar's manifest names.
// Every jar is read where it lies; an entry is either a document, read into
// memory up to 16 MB, or a file, streamed to disk (zip/extract.h), never held
// whole.
//
// Texts (all parse errors unless said):
//   disk error with the system's text               the file cannot be opened,
//                                                   or an entry's file cannot be written
//   "archive illisible: {reader's text}"            the bytes are no zip archive
//   "archive illisible: entrée "{name}" trop volumineuse (plus de N octets)"
//                                                   a document past 16 MB (the
//                                                   manifest too), refused before
//                                                   it is read
//   "entrée "{name}" manquante dans l'archive"      no entry of that exact name,
//                                                   or one that cannot be opened
//   disk error with the reader's text               an entry's data is damaged, or
//                                                   ends short of its declared size
//   "entrée de jar illisible: {reader's text}"      a natives jar entry cannot be opened
//   "MANIFEST.MF manquant dans {jar path}"
//   "Main-Class manquant dans le manifest de {jar path}"
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "forge_install/error.h"
#include "platform/zip/reader.h"

namespace velmora::forge_install {

// Not for use from two threads at once (the install reads it one step at a time).
class Installer {
 public:
  // Opens the archive and lists every entry that can be opened (folder
  // entries such as "maven/" included; names as stored, compared exactly).
  static std::expected<Installer, ForgeInstallError> open_file(const std::filesystem::path& path);
  static std::expected<Installer, ForgeInstallError> open(std::string bytes);
  // An installer with no entries: a finished install rebuilds its launch
  // information without reading the installer, so libraries can only be
  // downloaded then.
  static Installer none();

  // How every call below names an entry: as stored, compared exactly, once
  // leading "/" characters are dropped.
  static std::string_view entry_name(std::string_view name);
  bool contains(std::string_view name) const { return names_.contains(std::string(entry_name(name))); }
  const std::unordered_set<std::string>& names() const { return names_; }

  // Streams entry `name` into the file `target`, whose folder must exist;
  // the file is put in place whole or not at all.
  std::expected<void, ForgeInstallError> extract(std::string_view name,
                                                 const std::filesystem::path& target) const;
  // The same into the file `relative` below `folder` (both made as needed):
  // every step below `folder` is reached without following a link, and a
  // link or a file standing as one is the disk error.
  std::expected<void, ForgeInstallError> extract_below(std::string_view name,
                                                       const std::filesystem::path& folder,
                                                       std::string_view relative) const;
  // The content of a document (install_profile.json, version.json), bounded
  // like a document from the network (16 MB).
  std::expected<std::string, ForgeInstallError> read_document(std::string_view name) const;

 private:
  Installer() = default;
  static Installer listing(zip::Archive archive);
  std::optional<zip::Archive> archive_;
  std::unordered_set<std::string> names_;
};

// Unpacks the natives jar at `jar` into `natives_dir` (created as needed):
// every file entry except folders, "META-INF/..." and names starting with one
// of `exclude` (versions/natives.h: is_extracted_native); names that would
// leave the folder are skipped. Existing files are replaced; each file is
// written whole or not at all.
std::expected<void, ForgeInstallError> extract_legacy_natives(const std::filesystem::path& jar,
                                                              const std::filesystem::path& natives_dir,
                                                              const std::vector<std::string>& exclude);

// The "Main-Class:" value of the jar's "META-INF/MANIFEST.MF": the first line
// starting exactly so, its value trimmed of white space (possibly empty);
// continuation lines are not joined.
std::expected<std::string, ForgeInstallError> read_main_class(const std::filesystem::path& jar);

}  // namespace velmora::forge_install
