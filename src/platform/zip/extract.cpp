/*
 * Writes archive entries to disk through one shared step, which streams an entry into an atomic
 * file and commits it. The single-entry functions differ only in how they create that file, by
 * path or by name in an open folder. The folder functions walk the archive in order and use the
 * second form for each entry they keep; filtering is placement under the entry's own name. Errors
 * return at once, labelled as the archive's or the disk's.
 */
#include "platform/zip/extract.h"

#include <optional>

#include "platform/fs/atomic_file.h"
#include "platform/fs/beneath.h"
#include "platform/fs/files.h"
#include "platform/fs/safe_path.h"

namespace velmora::zip {

namespace {

constexpr fs::AtomicFileOptions file_options{0666, fs::Sync::none};

std::unexpected<ExtractError> disk_failure(const std::error_code& error) {
  return std::unexpected(ExtractError{ExtractError::Kind::disk, {}, error});
}

// Streams the entry into `file` and renames it into place. A write that fails
// stops the read and is the disk's failure, not the entry's.
ExtractResult<void> fill(const Archive& archive, std::size_t index,
                         std::expected<fs::AtomicFile, std::error_code> file) {
  // Creation errors arrive inside the argument, so both ways of creating the file are handled here
  // once.
  if (!file) return disk_failure(file.error());
  std::optional<std::error_code> write_error;
  bool opened = false;
  auto copied = archive.read(
      index,
      [&](std::string_view piece) {
        // The disk's error is kept aside because the reader's own result cannot tell it from bad
        // data.
        auto written = file->write(piece);
        if (!written) write_error = written.error();
        return written.has_value();
      },
      opened);
  if (!copied && !opened)
    return std::unexpected(ExtractError{ExtractError::Kind::not_opened, copied.error().text()});
  // Tested before the damage case: a refused write also makes the read fail, and a full disk would
  // otherwise be reported as a damaged entry.
  if (write_error) return disk_failure(*write_error);
  if (!copied) return std::unexpected(ExtractError{ExtractError::Kind::damaged, copied.error().text()});
  // Reached only once the whole entry has been read and written, so no earlier return puts a
  // partial file in place.
  if (auto committed = file->commit(); !committed) return disk_failure(committed.error());
  return {};
}

}  // namespace

std::string ExtractError::text() const { return kind == Kind::disk ? fs::disk_error_text(system) : cause; }

ExtractResult<void> extract_entry(const Archive& archive, std::size_t index,
                                  const std::filesystem::path& target) {
  return fill(archive, index, fs::AtomicFile::create(target, file_options));
}

ExtractResult<void> extract_entry(const Archive& archive, std::size_t index, const fs::Fd& folder,
                                  std::string_view name) {
  return fill(archive, index, fs::AtomicFile::create_in(folder, name, file_options));
}

ExtractResult<void> extract_files(const Archive& archive, const std::filesystem::path& folder,
                                  const EntryFilter& wanted) {
  // Capturing `wanted` by reference is enough, since the placement is used only during this call.
  return extract_files_placed(archive, folder, [&](std::string_view name) -> std::optional<std::string> {
    if (!wanted(name)) return std::nullopt;
    return std::string(name);
  });
}

ExtractResult<void> extract_files_placed(const Archive& archive, const std::filesystem::path& folder,
                                         const EntryPlacement& place) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return disk_failure(error);
  // Opened once, so every target in the loop is resolved from the same folder even if its path
  // comes to name another.
  auto root = fs::open_folder(folder);
  if (!root) return disk_failure(root.error());
  for (std::size_t index = 0; index < archive.size(); ++index) {
    auto entry = archive.entry(index);
    if (!entry) return std::unexpected(ExtractError{ExtractError::Kind::not_opened, entry.error().text()});
    if (entry->is_directory()) continue;
    // A name that is unsafe, or too long to open by name once placed, is passed over.
    const std::optional<std::string> name = place(entry->name);
    // The placed name is tested, not the entry's, because `place` may return any text. The empty
    // case must come first, as the other two tests read the name.
    if (!name || !fs::is_safe_relative(*name) || !fs::fits_below(folder, *name)) continue;
    // Below `folder`, no step is followed if it is a link: a planted one is the disk's failure.
    auto target = fs::file_place_beneath(*root, *name, fs::Missing::make);
    if (!target) return disk_failure(target.error());
    if (auto written = extract_entry(archive, index, target->folder, target->name); !written) return written;
  }
  return {};
}

}  // namespace velmora::zip
