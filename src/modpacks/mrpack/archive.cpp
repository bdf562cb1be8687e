/*
 * Reads an ".mrpack" archive in two phases, first listing, then writing. read_mrpack_archive
 * parses the index and collects the overrides without writing anything; write_overrides later
 * extracts them from the same archive, which must still be open because an override holds only an
 * entry index and a path. Zip errors are translated into ModpackError where they occur, so callers
 * never see the zip layer's own error types.
 */
#include "modpacks/mrpack/archive.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/fs/safe_path.h"
#include "platform/http/client.h"
#include "platform/zip/extract.h"

namespace velmora::modpacks {
namespace {

constexpr std::string_view index_name = "modrinth.index.json";
// The final "/" is part of the prefix: "overrides-old/a" does not match, and what is left after
// the cut does not start with a slash.
constexpr std::string_view overrides_prefix = "overrides/";

std::expected<MrpackIndex, ModpackError> read_index(const zip::Archive& archive) {
  auto text = read_root_document(archive, index_name);
  if (!text) return std::unexpected(text.error());
  auto index = parse_mrpack_index(*text);
  if (!index)
    return std::unexpected(ModpackError::invalid_archive("index invalide: " + index.error().text()));
  return std::move(*index);
}

// The override an entry gives, if any.
std::optional<MrpackOverride> override_of(const zip::EntryInfo& entry) {
  // A directory entry has no bytes to write, so an empty folder in the archive is not listed.
  if (entry.is_directory()) return std::nullopt;
  if (!entry.name.starts_with(overrides_prefix)) return std::nullopt;
  // For example "overrides/config/a.toml" gives "config/a.toml".
  std::string path = entry.name.substr(overrides_prefix.size());
  // A path leading out of the folder, such as "../x" from "overrides/../x", is skipped without
  // failing the archive.
  if (!fs::is_safe_relative(path)) return std::nullopt;
  return MrpackOverride{entry.index, std::move(path)};
}

// The first index path that stays inside the folder but would not fit below it.
std::optional<ModpackError> index_path_too_long(const MrpackIndex& index,
                                                const std::filesystem::path& destination) {
  // Unsafe paths are passed over because download_index_files skips them as well. The other
  // entries are all measured, even those the client does not need, so one of these can still fail
  // the archive.
  for (const MrpackFile& file : index.files)
    if (fs::is_safe_relative(file.path) && !fs::fits_below(destination, file.path))
      return ModpackError::invalid_archive(fs::too_long_text(file.path));
  return std::nullopt;
}

}  // namespace

std::expected<std::string, ModpackError> read_root_document(const zip::Archive& archive,
                                                            std::string_view name) {
  const auto missing = [name] {
    return std::unexpected(ModpackError::invalid_archive(std::string(name) + " manquant"));
  };
  const std::optional<std::size_t> entry = archive.find(name);
  if (!entry) return missing();
  // Tells a failure to open the entry from a failure while reading it, which are reported
  // differently below.
  bool opened = false;
  auto text = archive.read_bounded(*entry, http::max_document_bytes, opened);
  // Tested before `opened`, so an oversized document is an invalid archive whatever the flag says.
  if (!text && text.error().kind == zip::Error::Kind::too_large)
    return std::unexpected(ModpackError::invalid_archive(text.error().text()));
  // An entry that is listed but cannot be opened counts as missing; a failure after opening is a
  // disk error.
  if (!text && !opened) return missing();
  if (!text) return std::unexpected(ModpackError::disk(text.error().text()));
  return std::move(*text);
}

std::expected<zip::Archive, ModpackError> open_mrpack_file(const std::filesystem::path& path) {
  auto archive = zip::Archive::open_file(path);
  // Only this kind is turned into a disk error, with its system code; the other kinds mean the
  // file was reached but is not a readable archive.
  if (!archive && archive.error().kind == zip::Error::Kind::file)
    return std::unexpected(ModpackError::disk(archive.error().system));
  if (!archive)
    return std::unexpected(ModpackError::invalid_archive("archive illisible: " + archive.error().text()));
  return std::move(*archive);
}

// Has no disk branch, unlike open_mrpack_file, since the bytes are already in memory.
std::expected<zip::Archive, ModpackError> open_mrpack_bytes(std::string bytes) {
  auto archive = zip::Archive::open_memory(std::move(bytes));
  if (!archive)
    return std::unexpected(ModpackError::invalid_archive("archive illisible: " + archive.error().text()));
  return std::move(*archive);
}

std::expected<MrpackContents, ModpackError> read_mrpack_archive(const zip::Archive& archive,
                                                                const std::filesystem::path& destination) {
  auto index = read_index(archive);
  if (!index) return std::unexpected(index.error());
  // Checked while nothing has been written or downloaded from the index, so a path that cannot be
  // placed fails early.
  if (auto too_long = index_path_too_long(*index, destination)) return std::unexpected(*too_long);
  MrpackContents contents{std::move(*index), {}};
  for (std::size_t position = 0; position < archive.size(); ++position) {
    auto entry = archive.entry(position);
    // One unreadable entry fails the whole archive, even if it lies outside the overrides.
    if (!entry)
      return std::unexpected(ModpackError::invalid_archive("entrée illisible: " + entry.error().text()));
    auto found = override_of(*entry);
    if (!found) continue;
    // The length is measured on the path without its prefix, as it will be placed, but the error
    // quotes the entry's full name.
    if (!fs::fits_below(destination, found->path))
      return std::unexpected(ModpackError::invalid_archive(fs::too_long_text(entry->name)));
    contents.overrides.push_back(std::move(*found));
  }
  return contents;
}

std::expected<void, ModpackError> write_override(const zip::Archive& archive,
                                                 const MrpackOverride& override_entry,
                                                 const std::filesystem::path& target) {
  auto written = zip::extract_entry(archive, override_entry.entry, target);
  if (!written) {
    const zip::ExtractError& error = written.error();
    // One kind carries a system code and the rest only a text; both end as disk errors.
    return std::unexpected(error.kind == zip::ExtractError::Kind::disk ? ModpackError::disk(error.system)
                                                                       : ModpackError::disk(error.cause));
  }
  return {};
}

std::expected<void, ModpackError> write_overrides(const zip::Archive& archive,
                                                  const std::vector<MrpackOverride>& overrides,
                                                  const ModpackFolder& folder) {
  for (const MrpackOverride& entry : overrides) {
    // The list comes from the caller, so safety is tested again. The unfinished mark's name is
    // tested only here: override_of lets such an entry through.
    if (!fs::is_safe_relative(entry.path) || is_unfinished_mark_path(entry.path)) continue;
    auto target = folder.place_file(entry.path);
    if (!target) return std::unexpected(ModpackError::disk(target.error()));
    // The first failure stops the loop and leaves earlier overrides in place; install_modpack then
    // gives up the whole folder.
    if (auto written = write_override(archive, entry, target->path); !written) return written;
  }
  return {};
}

}  // namespace velmora::modpacks
