/*
 * Builds the manifest's address and turns its text into a ReleaseManifest. Decoding is driven by
 * two field tables, which the JSON layer finds by type through the json_table overloads, and a
 * decoding failure comes back as an UpdateError of kind manifest.
 */
#include "shell/updater/release_manifest.h"

#include "platform/http/url.h"
#include "platform/json/fields.h"

namespace velmora::shell::updater {

// The table is a function-local static: it is built on first use, and only once even when several
// threads ask together.
const json::Table<PlatformRelease>& json_table(json::For<PlatformRelease>) {
  static const json::Table<PlatformRelease> table("PlatformRelease",
                                                  {
                                                      json::field("url", &PlatformRelease::url),
                                                      json::field("signature", &PlatformRelease::signature),
                                                  });
  return table;
}

const json::Table<ReleaseManifest>& json_table(json::For<ReleaseManifest>) {
  static const json::Table<ReleaseManifest> table("ReleaseManifest",
                                                  {
                                                      json::field("version", &ReleaseManifest::version),
                                                      json::field("notes", &ReleaseManifest::notes),
                                                      json::field("pub_date", &ReleaseManifest::pub_date),
                                                      json::field("platforms", &ReleaseManifest::platforms),
                                                  });
  return table;
}

std::string manifest_url(const services::Services& services) {
  // Trailing slashes go first, so that the join below gives a single separator: host "h//" and
  // owner "a/b" start the address as "h/a%2Fb/velmora-launcher".
  std::string host = services.updater_host;
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host + "/" + http::encode_component(services.updater_owner) +
         "/velmora-launcher/releases/latest/download/latest.json";
}

std::expected<ReleaseManifest, UpdateError> read_manifest(std::string_view text) {
  auto manifest = json::decode<ReleaseManifest>(text);
  if (!manifest) return std::unexpected(UpdateError{UpdateError::Kind::manifest, manifest.error().text()});
  // Moves the manifest out of the local result, sparing a copy of its strings and platform map.
  return std::move(*manifest);
}

}  // namespace velmora::shell::updater
