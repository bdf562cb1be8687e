/*
 * Builds version errors and their French text. The factories store the cause in detail, and text()
 * wraps it later according to kind. Jar, extraction and asset index failures all share the parsing
 * kind and differ only in the prefix put before the cause.
 */
#include "versions/error.h"

#include "errors/forms.h"
#include "platform/fs/files.h"

namespace velmora::versions {

std::string VersionError::text() const {
  switch (kind) {
    case Kind::network:
      return errors::network(detail);
    case Kind::disk:
      return errors::disk(detail);
    case Kind::version_not_found:
      // Here detail is the bare version name, not a cause.
      return "version " + detail + " introuvable dans le manifest Mojang";
    case Kind::parsing:
      return errors::parsing(detail);
  }
  // Reached only when kind matches none of the cases, and keeps the function returning a string.
  return detail;
}

VersionError VersionError::disk(const std::error_code& error) {
  return {Kind::disk, fs::disk_error_text(error)};
}

VersionError VersionError::bad_natives_jar(std::string_view cause) {
  return parsing("jar de natives invalide: " + std::string(cause));
}

VersionError VersionError::unreadable_jar_entry(std::string_view cause) {
  return parsing("entrée de jar illisible: " + std::string(cause));
}

VersionError VersionError::extraction_failed(std::string_view what) {
  return parsing("échec de l'extraction: " + std::string(what));
}

VersionError VersionError::bad_asset_index(std::string_view cause) {
  return parsing("index des assets invalide: " + std::string(cause));
}

}  // namespace velmora::versions
