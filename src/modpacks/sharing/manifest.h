// The content manifest of a shared modpack: one entry per file of the modpack
// folder with its SHA-256 and, for a content item's file, the item's identity.
//
// One text form serves both "manifest.json" in the archive and the local copy
// ".velmora_manifest.json" at the top of the modpack folder, so the two are
// the same bytes: pretty JSON, keys in declared order, null for an absent
// value, no final line break. Reading is strict (a repeated key, a missing
// `path`, `sha256` or `kind`, a wrong type refuse the whole text); unknown
// keys are skipped and an absent `manifest_version` reads as 1.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modpacks/sharing/error.h"
#include "modpacks/store/records.h"
#include "platform/json/fields.h"

namespace velmora::modpacks::sharing {

inline constexpr std::string_view local_manifest_name = ".velmora_manifest.json";
inline constexpr std::string_view archive_manifest_name = "manifest.json";
inline constexpr std::string_view archive_asset_name = "modpack.zip";

struct VelmoraManifestEntry {
  std::string path;    // relative to the modpack folder, "/" between parts
  std::string sha256;  // 64 lower-case hex digits
  std::string kind;    // "item" or "override"
  std::optional<std::string> item_id = {};
  std::optional<std::string> display_name = {};
  std::optional<std::string> description = {};
  std::optional<std::string> icon_url = {};
  std::optional<std::string> project_type = {};
  std::optional<std::string> version_number = {};
  friend bool operator==(const VelmoraManifestEntry&, const VelmoraManifestEntry&) = default;
};

struct VelmoraManifest {
  std::uint32_t manifest_version = 1;
  std::vector<VelmoraManifestEntry> entries;
  friend bool operator==(const VelmoraManifest&, const VelmoraManifest&) = default;
};

const json::Table<VelmoraManifestEntry>& json_table(json::For<VelmoraManifestEntry>);
const json::Table<VelmoraManifest>& json_table(json::For<VelmoraManifest>);

// The pretty text of both manifest files.
std::string manifest_text(const VelmoraManifest& manifest);
// The strict reading of that text.
json::Result<VelmoraManifest> parse_manifest(std::string_view text);

// Writes ".velmora_manifest.json" into `folder`, which must exist (nothing is
// created for it).
Result<void> write_local_manifest(const std::filesystem::path& folder, const VelmoraManifest& manifest);
// The folder's local manifest, opened in it without following a link; a
// missing, unreadable or invalid file, a link, or one past the 16 MB of a
// document reads as an empty manifest of version 1.
VelmoraManifest read_local_manifest(const std::filesystem::path& folder);

// The content item an "item" entry stands for: its id (a fresh one when the
// entry has none), title (else the path), type (else "mod"), the path as its
// file name, source "velmora", no sides.
ModpackContentItem item_from_manifest_entry(const VelmoraManifestEntry& entry);

}  // namespace velmora::modpacks::sharing
