/*
 * Packs a modpack folder into a zip with its manifest last, and reads such a zip back. Writing
 * hashes each file as it is packed, then builds the manifest from those digests, so the files must
 * be added before the manifest and the writer closed after it. Opening lists the entries, decodes
 * the manifest and keeps a name-to-index map, which the later reads and extractions look names up
 * in. Errors are sorted into Archive or Disk according to how far the work got.
 */
#include "modpacks/sharing/archive.h"

#include "platform/crypto/digest.h"
#include "platform/fs/folder_entries.h"
#include "platform/fs/safe_path.h"
#include "platform/http/client.h"
#include "platform/zip/extract.h"
#include "platform/zip/writer.h"

namespace velmora::modpacks::sharing {

namespace {

VelmoraError archive_error(std::string_view frame, const zip::Error& error) {
  return VelmoraError::archive(std::string(frame) + error.text());
}

// Both separators count, so "a/" and "a\" are left out of the file map alike.
bool is_folder_name(std::string_view name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

}  // namespace

Result<void> write_velmora_archive(const std::filesystem::path& target, const fs::Fd& folder,
                                   const std::vector<ArchiveFile>& files, const ManifestMaker& make_manifest,
                                   const ArchiveWriting& writing) {
  // One deflate level, one time and one mode for every entry.
  const zip::WriterOptions options{6, writing.time, 0100644, writing.threads};
  auto writer = zip::Writer::create(target, options);
  if (!writer) return std::unexpected(archive_error("échec d'écriture de l'archive: ", writer.error()));
  // Each file's digest follows the bytes read for its entry, on the thread that deflates it.
  std::vector<crypto::Hasher> hashers;
  // Reserving for every file keeps the hashers in place: the callbacks below hold references to
  // them, and a growing vector would move its elements and leave those references dangling.
  hashers.reserve(files.size());
  for (const ArchiveFile& file : files) {
    // A hasher is added even for a file that is then skipped, so that hashers[i] always belongs to
    // files[i].
    crypto::Hasher& hasher = hashers.emplace_back(crypto::Algorithm::sha256);
    if (file.name == archive_manifest_name) continue;  // the manifest's own name
    auto added = writer->add_file(
        file.name, [&folder, &file] { return fs::open_walked_file(folder, file.relative); },
        [&hasher](std::string_view piece) { hasher.update(piece); }, file.size);
    if (!added) return std::unexpected(archive_error("échec d'écriture de l'archive: ", added.error()));
  }
  // Runs when the writer produces the last entry, not here: a digest may be finished only after
  // all bytes of its file have gone through the hasher. For files a, "manifest.json", b the list
  // is {digest of a, "", digest of b}, still in step with the files.
  auto manifest = [&] {
    std::vector<std::string> digests;
    for (std::size_t i = 0; i < files.size(); ++i)
      digests.push_back(files[i].name == archive_manifest_name ? std::string() : hashers[i].finish_hex());
    return make_manifest(digests);
  };
  if (auto added = writer->add_produced(archive_manifest_name, manifest); !added)
    return std::unexpected(archive_error("échec d'écriture de l'archive: ", added.error()));
  if (auto closed = writer->close(); !closed) {
    // An error that carries a source becomes the disk error for it; the others keep their zip text
    // behind the finalisation wording.
    if (closed.error().source) return std::unexpected(VelmoraError::disk(closed.error().source));
    return std::unexpected(
        VelmoraError::archive("échec de finalisation de l'archive: " + closed.error().text()));
  }
  return {};
}

Result<VelmoraArchive> VelmoraArchive::open(const std::filesystem::path& archive_file) {
  auto archive = zip::Archive::open_file(archive_file);
  if (!archive) return std::unexpected(archive_error("archive illisible: ", archive.error()));

  // The last root "manifest.json" of the central directory is the manifest.
  std::optional<std::size_t> manifest_index;
  std::map<std::string, std::size_t> files;
  for (std::size_t index = 0; index < archive->size(); ++index) {
    auto info = archive->entry(index);
    if (!info) return std::unexpected(archive_error("entrée illisible: ", info.error()));
    // Skipping the insertion keeps the manifest out of has_file and file_names.
    if (info->name == archive_manifest_name) {
      manifest_index = index;
      continue;
    }
    if (is_folder_name(info->name)) continue;
    // insert_or_assign lets the later entry win, where insert would keep the first: one name at
    // indexes 2 and 5 maps to 5.
    files.insert_or_assign(info->name, index);
  }
  if (!manifest_index) return std::unexpected(VelmoraError::archive("manifest.json manquant dans l'archive"));

  // Tells an entry that could not be opened from one that failed while being read. The size
  // refusal is tested first, so that it keeps its own text and is not reported as a missing
  // manifest.
  bool opened = false;
  auto text = archive->read_bounded(*manifest_index, http::max_document_bytes, opened);
  if (!text && text.error().kind == zip::Error::Kind::too_large)
    return std::unexpected(VelmoraError::archive(text.error().text()));
  if (!text && !opened)
    return std::unexpected(VelmoraError::archive("manifest.json manquant dans l'archive"));
  if (!text) return std::unexpected(VelmoraError::disk(text.error().text()));
  auto manifest = parse_manifest(*text);
  if (!manifest)
    return std::unexpected(VelmoraError::archive("manifeste invalide: " + manifest.error().text()));
  // Built only once the manifest has decoded, so every VelmoraArchive has a valid one. The indexes
  // in the map count entries of this very archive and must move along with it.
  return VelmoraArchive(std::move(*archive), std::move(*manifest), std::move(files));
}

// Paths that are not safe relative ones are passed over here, not reported: success says nothing
// about them.
Result<void> VelmoraArchive::check_path_lengths(const std::filesystem::path& folder) const {
  for (const VelmoraManifestEntry& entry : manifest_.entries)
    if (fs::is_safe_relative(entry.path) && !fs::fits_below(folder, entry.path))
      return std::unexpected(VelmoraError::archive(fs::too_long_text(entry.path)));
  return {};
}

// The names come in the map's sorted order, not in archive order.
std::vector<std::string> VelmoraArchive::file_names() const {
  std::vector<std::string> names;
  for (const auto& [name, index] : files_) names.push_back(name);
  return names;
}

// An unknown name and an entry that cannot be opened are Archive errors; a failure after opening
// is a Disk error. By then the sink may already have received chunks, so a caller must drop what
// it gathered when this fails.
Result<void> VelmoraArchive::stream(std::string_view name, const zip::ChunkSink& sink) const {
  auto found = files_.find(std::string(name));
  if (found == files_.end())
    return std::unexpected(VelmoraError::archive("entrée illisible: " + std::string(name)));
  bool opened = false;
  auto read = archive_.read(found->second, sink, opened);
  if (read) return {};
  if (!opened) return std::unexpected(archive_error("entrée illisible: ", read.error()));
  return std::unexpected(VelmoraError::disk(read.error().text()));
}

// Gathers the chunks in memory and returns them only if the whole stream succeeded, so a partial
// content never gets out. For a large entry, extract avoids holding it whole.
Result<std::string> VelmoraArchive::read(std::string_view name) const {
  std::string content;
  auto streamed = stream(name, [&](std::string_view chunk) {
    content.append(chunk);
    return true;
  });
  if (!streamed) return std::unexpected(streamed.error());
  return content;
}

// The name only selects the entry and plays no part in where the bytes go: the caller chooses
// `target`.
Result<void> VelmoraArchive::extract(std::string_view name, const std::filesystem::path& target) const {
  auto found = files_.find(std::string(name));
  if (found == files_.end())
    return std::unexpected(VelmoraError::archive("entrée illisible: " + std::string(name)));
  auto written = zip::extract_entry(archive_, found->second, target);
  if (written) return {};
  const zip::ExtractError& error = written.error();
  switch (error.kind) {
    case zip::ExtractError::Kind::not_opened:
      return std::unexpected(VelmoraError::archive("entrée illisible: " + error.cause));
    case zip::ExtractError::Kind::damaged:
      return std::unexpected(VelmoraError::disk(error.cause));
    // Leaves the switch for the return below it, which wraps the system error instead of the text
    // used for damaged content.
    case zip::ExtractError::Kind::disk:
      break;
  }
  return std::unexpected(VelmoraError::disk(error.system));
}

}  // namespace velmora::modpacks::sharing
