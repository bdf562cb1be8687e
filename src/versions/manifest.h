// The game's version list (its failures are versions/error.h's VersionError).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/client.h"
#include "platform/json/json.h"
#include "platform/services/services.h"
#include "versions/error.h"
#include "versions/version_document.h"

namespace velmora::versions {

inline constexpr std::string_view manifest_path = "/mc/game/version_manifest_v2.json";

// The manifest endpoint on the configured metadata host.
std::string manifest_url(const services::Services& services);

// One line of the version list.
struct VersionEntry {
  std::string id;
  std::string version_type;
  std::string release_time;
};

// {"id", "version_type", "release_time"} in that order; the list as an array.
json::Value to_json(const VersionEntry& entry);
json::Value to_json(const std::vector<VersionEntry>& entries);

// One entry per manifest line, same order, duplicates kept.
std::vector<VersionEntry> to_version_entries(std::vector<ManifestVersionRaw> versions);

// GETs the manifest with a client of its own and reads it whatever the status:
// any failure is `network`, a body that is not a manifest included
// ("error decoding response body").
std::expected<ManifestResponse, VersionError> fetch_manifest(const services::Services& services);

// The body of `fetch_versions`: every version of the manifest, in its order.
std::expected<std::vector<VersionEntry>, VersionError> fetch_versions(const services::Services& services);

// The first entry whose id equals `id` byte for byte.
std::optional<ManifestVersionRaw> find_manifest_entry(ManifestResponse manifest, std::string_view id);

}  // namespace velmora::versions
