#include "shell/updater/release_manifest.h"

#include "platform/http/url.h"
#include "platform/json/json.h"

namespace velmora::shell::updater {

namespace {

json::Result<PlatformRelease> read_platform(const json::Node& node) {
  static const auto record = json::Record<PlatformRelease>("PlatformRelease")
                                 .text("url", &PlatformRelease::url)
                                 .optional_text("signature", &PlatformRelease::signature);
  return record.read(node);
}

json::Result<ReleaseManifest> read_record(const json::Node& node) {
  static const auto record = json::Record<ReleaseManifest>("ReleaseManifest")
                                 .text("version", &ReleaseManifest::version)
                                 .optional_text("notes", &ReleaseManifest::notes)
                                 .optional_text("pub_date", &ReleaseManifest::pub_date)
                                 .required("platforms", [](const json::Node& n, ReleaseManifest& r) {
                                   return json::Record<ReleaseManifest>::assign(
                                       json::read_map<PlatformRelease>(n, read_platform), r.platforms);
                                 });
  return record.read(node);
}

}  // namespace

std::string manifest_url(const Services& services) {
  std::string host = services.updater_host;
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host + "/" + http::encode_component(services.updater_owner) +
         "/velmora-launcher/releases/latest/download/latest.json";
}

std::expected<ReleaseManifest, UpdateError> read_manifest(std::string_view text) {
  auto manifest = json::decode<ReleaseManifest>(text, read_record);
  if (!manifest) return std::unexpected(UpdateError{UpdateError::Kind::manifest, manifest.error().text()});
  return std::move(*manifest);
}

}  // namespace velmora::shell::updater
