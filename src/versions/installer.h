// The vanilla version installer: makes one game version ready to start.
//
// Fetches the manifest and the version document, puts the client jar and the
// libraries that apply to the target in place, extracts the natives, saves the
// asset index and fetches the missing asset objects, and reports each step on
// "download-progress":
//   "Récupération des infos de {id}..."   "Téléchargement du client..."
//   "Bibliothèque native {i}/{n}..."      "Bibliothèque {i}/{n}..."
//   "Récupération de l'index des assets..."   "Assets {k}/{m}..." (k % 50 == 0)
//   "Installation terminée."
// The logging configuration a document names goes to
// "assets/log_configs/<id>" (its SHA-1 checked) and its JVM argument into the
// result, so that the game never runs log4j with its default configuration.
// Files already present stay when they pass their test (the jars' SHA-1, the
// objects' presence). Downloads run in parallel, stream to a temporary sibling
// with their SHA-1 computed on the way, and are kept only when the status is
// 2xx and the digest matches; texts and the first error still follow the
// document's order.
//
// The game folder as written:
//   versions/ID/ID.jar            versions/ID/natives/ (+ ".extracted")
//   libraries/<maven path>        assets/indexes/<index id>.json
//   assets/objects/<hash[0:2]>/<hash>    assets/log_configs/<id>
//   for an index read by name (named_assets.h): assets/virtual/<index id>/
//   and, for the oldest games, resources/
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/services.h"
#include "progress/progress.h"
#include "versions/manifest.h"
#include "versions/rules.h"

namespace velmora::versions {

struct InstalledVersion {
  std::string main_class;
  std::vector<std::filesystem::path> classpath;  // client jar first, then libraries in document order
  std::filesystem::path assets_dir;              // game_dir/assets
  std::string asset_index_id;
  // Where an index read by name has its names (assets/virtual/<index id>),
  // the game's assets folder then; none for an index read by digest.
  std::optional<std::filesystem::path> named_assets_dir;
  std::filesystem::path natives_dir;  // game_dir/versions/ID/natives
  std::uint32_t java_major = 8;       // 8 when the document names none
  // The JVM argument of the document's logging configuration with its path
  // filled ("-Dlog4j.configurationFile=<game_dir>/assets/log_configs/<id>");
  // none when the document names none.
  std::optional<std::string> logging_argument;
  // The document's "minecraftArguments" template (documents before 1.13).
  std::optional<std::string> game_arguments_template;
};

struct InstallOptions {
  Target target = host_target();
  std::size_t parallel_transfers = 16;
};

// `version_id` must be one safe path component; any other id fails as not found.
std::expected<InstalledVersion, VersionError> ensure_version_installed(const progress::Window& window,
                                                                       const services::Services& services,
                                                                       const std::filesystem::path& game_dir,
                                                                       std::string_view version_id,
                                                                       const InstallOptions& options = {});

}  // namespace velmora::versions
