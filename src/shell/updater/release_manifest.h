// The release manifest "latest.json" of the latest release:
//
//   { "version": "0.2.0", "notes": "...", "pub_date": "...",
//     "platforms": { "linux-x86_64": { "url": "...", "signature": "<base64 of the .minisig file>" } } }
//
// fetched from {updater_host}/{updater_owner}/velmora-launcher/releases/latest/download/latest.json.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services/services.h"
#include "shell/updater/update_error.h"

namespace velmora::shell::updater {

struct PlatformRelease {
  std::string url;                       // the package: the new executable
  std::optional<std::string> signature;  // base64 of its minisign signature file
};

struct ReleaseManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, PlatformRelease> platforms;
};

// The manifest's address; the owner is one path segment, percent-encoded.
std::string manifest_url(const services::Services& services);

std::expected<ReleaseManifest, UpdateError> read_manifest(std::string_view text);

}  // namespace velmora::shell::updater
