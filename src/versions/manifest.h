// The game's version list and the one error type of version installation.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/http/client.h"
#include "platform/json/json.h"
#include "platform/services.h"
#include "versions/version_document.h"

namespace velmora::versions {

inline constexpr std::string_view manifest_path = "/mc/game/version_manifest_v2.json";

// The manifest endpoint on the configured metadata host.
std::string manifest_url(const Services& services);

// The failure of listing, downloading, installing or extracting a version.
// Its text is what the page is answered with:
//   network            "erreur réseau: {detail}"      (the HTTP layer's text)
//   disk               "erreur disque: {detail}"      (the system's message)
//   version_not_found  "version {detail} introuvable dans le manifest Mojang"
//   parsing            "erreur de parsing: {detail}"
struct VersionError {
  enum class Kind { network, disk, version_not_found, parsing };
  Kind kind = Kind::network;
  std::string detail;

  std::string text() const;

  static VersionError network(const http::Error& error) { return {Kind::network, error.text()}; }
  static VersionError network(std::string cause) { return {Kind::network, std::move(cause)}; }
  static VersionError disk(const std::error_code& error);
  static VersionError disk(std::string cause) { return {Kind::disk, std::move(cause)}; }
  static VersionError not_found(std::string id) { return {Kind::version_not_found, std::move(id)}; }
  static VersionError parsing(std::string payload) { return {Kind::parsing, std::move(payload)}; }
};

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
std::expected<ManifestResponse, VersionError> fetch_manifest(const Services& services);

// The body of `fetch_versions`: every version of the manifest, in its order.
std::expected<std::vector<VersionEntry>, VersionError> fetch_versions(const Services& services);

// The first entry whose id equals `id` byte for byte.
std::optional<ManifestVersionRaw> find_manifest_entry(ManifestResponse manifest, std::string_view id);

}  // namespace velmora::versions
