/*
 * Fetches the version list over HTTP and reshapes it for its callers. The URL is built from the
 * configured host, the body is parsed into raw entries, and these are either reduced to three
 * fields each or searched by id. Nothing is cached, so each fetch is a new request.
 */
#include "versions/manifest.h"

namespace velmora::versions {

std::string manifest_url(const services::Services& services) {
  return services.game_meta + std::string(manifest_path);
}

json::Value to_json(const VersionEntry& entry) {
  json::Value value = json::Value::object();
  value["id"] = entry.id;
  value["version_type"] = entry.version_type;
  value["release_time"] = entry.release_time;
  return value;
}

json::Value to_json(const std::vector<VersionEntry>& entries) {
  json::Value list = json::Value::array();
  for (const VersionEntry& entry : entries) list.push_back(to_json(entry));
  return list;
}

std::vector<VersionEntry> to_version_entries(std::vector<ManifestVersionRaw> versions) {
  std::vector<VersionEntry> entries;
  entries.reserve(versions.size());
  // Taken by non-const reference so that the strings can be moved out; the raw entries are spent
  // afterwards.
  for (ManifestVersionRaw& raw : versions)
    entries.push_back({std::move(raw.id), std::move(raw.type), std::move(raw.release_time)});
  return entries;
}

std::expected<ManifestResponse, VersionError> fetch_manifest(const services::Services& services) {
  http::Client client;
  auto response = client.get(manifest_url(services));
  if (!response) return std::unexpected(VersionError::network(response.error()));
  // The status is not looked at: a valid manifest under any status is used.
  auto manifest = read_manifest(response->body);
  // The reader's own error is dropped in favour of the HTTP layer's decoding text.
  if (!manifest) return std::unexpected(VersionError::network(http::decode_error()));
  return std::move(*manifest);
}

std::expected<std::vector<VersionEntry>, VersionError> fetch_versions(const services::Services& services) {
  auto manifest = fetch_manifest(services);
  if (!manifest) return std::unexpected(manifest.error());
  return to_version_entries(std::move(manifest->versions));
}

// The manifest is taken by value so that the match can be moved out of it; a caller that passes an
// lvalue pays for a copy of the whole list.
std::optional<ManifestVersionRaw> find_manifest_entry(ManifestResponse manifest, std::string_view id) {
  for (ManifestVersionRaw& entry : manifest.versions) {
    if (entry.id == id) return std::move(entry);
  }
  return std::nullopt;
}

}  // namespace velmora::versions
