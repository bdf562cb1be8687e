/*
 * Turns an opened zip into a manifest plus the list of entries to lay over the modpack folder. The
 * two public overloads differ in how they open the archive and then share `read_opened`, which
 * decodes the manifest first because the override prefix comes from it. An override is kept as an
 * entry position and a relative path, so the archive is moved into the result beside them. Nothing
 * is written here; `destination` serves the path length check alone.
 */
#include "modpacks/curseforge/archive.h"

#include <optional>
#include <string_view>
#include <utility>

#include "modpacks/mrpack/archive.h"
#include "platform/fs/safe_path.h"
#include "platform/zip/reader.h"

namespace velmora::modpacks {
namespace {

constexpr std::string_view manifest_name = "manifest.json";

std::expected<CurseForgeManifest, ModpackError> read_manifest(const zip::Archive& archive) {
  auto text = read_root_document(archive, manifest_name);
  if (!text) return std::unexpected(text.error());
  auto manifest = json::decode<CurseForgeManifest>(*text);
  if (!manifest)
    return std::unexpected(ModpackError::invalid_archive("manifest invalide: " + manifest.error().text()));
  return std::move(*manifest);
}

// The relative path an entry gives under `prefix`, if any.
std::optional<std::string> override_path(const zip::EntryInfo& entry, std::string_view prefix) {
  if (entry.is_directory() || !entry.name.starts_with(prefix)) return std::nullopt;
  std::string path = entry.name.substr(prefix.size());
  if (!fs::is_safe_relative(path)) return std::nullopt;
  return path;
}

std::expected<CurseForgeArchive, ModpackError> read_opened(zip::Archive archive,
                                                           const std::filesystem::path& destination) {
  auto manifest = read_manifest(archive);
  if (!manifest) return std::unexpected(manifest.error());
  std::vector<MrpackOverride> overrides;
  // The slash keeps sibling folders out: with "overrides", the entry "overrides/config/a.txt"
  // gives "config/a.txt", while "overrides2/a.txt" does not match.
  const std::string prefix = manifest->overrides + "/";
  for (std::size_t position = 0; position < archive.size(); ++position) {
    auto entry = archive.entry(position);
    if (!entry)
      return std::unexpected(ModpackError::invalid_archive("entrée illisible: " + entry.error().text()));
    auto path = override_path(*entry, prefix);
    if (!path) continue;
    // Unlike an entry outside the folder or with an unsafe path, which is skipped, one that does
    // not fit fails the whole reading.
    if (!fs::fits_below(destination, *path))
      return std::unexpected(ModpackError::invalid_archive(fs::too_long_text(entry->name)));
    // The position counts all entries of the archive, skipped ones included, so it is not an index
    // into `overrides`.
    overrides.push_back(MrpackOverride{position, std::move(*path)});
  }
  return CurseForgeArchive{std::move(archive), std::move(*manifest), std::move(overrides)};
}

}  // namespace

std::expected<CurseForgeArchive, ModpackError> read_curseforge_archive(
    const std::filesystem::path& file, const std::filesystem::path& destination) {
  auto archive = open_mrpack_file(file);
  if (!archive) return std::unexpected(archive.error());
  return read_opened(std::move(*archive), destination);
}

std::expected<CurseForgeArchive, ModpackError> read_curseforge_archive(
    std::string bytes, const std::filesystem::path& destination) {
  auto archive = open_mrpack_bytes(std::move(bytes));
  if (!archive) return std::unexpected(archive.error());
  return read_opened(std::move(*archive), destination);
}

}  // namespace velmora::modpacks
