// The one error type of listing, downloading, installing and extracting a
// version. Its text is what the page is answered with:
//   network            "erreur réseau: {detail}"      (the HTTP layer's text)
//   disk               "erreur disque: {detail}"      (the system's message)
//   version_not_found  "version {detail} introuvable dans le manifest Mojang"
//   parsing            "erreur de parsing: {detail}", where the detail is a
//                      document's own text or one of
//                        "jar de natives invalide: {zip text}"
//                        "entrée de jar illisible: {zip text}"
//                        "échec de l'extraction: {what}"
//                        "index des assets invalide: {json text}"
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "platform/http/client.h"

namespace velmora::versions {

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

  // The parsing failures of the natives and the asset index.
  static VersionError bad_natives_jar(std::string_view cause);
  static VersionError unreadable_jar_entry(std::string_view cause);
  static VersionError extraction_failed(std::string_view what);
  static VersionError bad_asset_index(std::string_view cause);
};

}  // namespace velmora::versions
