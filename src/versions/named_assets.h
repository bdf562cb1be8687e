// Assets by name, for the games before 1.7.3.
//
// Those games read their assets by file name, not by digest: the game looks
// for its sounds, and the launch wrapper for its window icons, under
// "--assetsDir", and the oldest versions read their sounds from the game
// folder's "resources". Their asset index says so ("virtual": true, or
// "map_to_resources": true). Once the objects are present, each one gets its
// name:
//   assets/virtual/<index id>/<name>   a hard link to its object (a copy where
//                                      the link cannot be made); a name
//                                      already there is kept
//   resources/<name>                   (map_to_resources only) a copy, made
//                                      when no file of the object's size is
//                                      there: the game rewrites its
//                                      resources, and a player's file of the
//                                      right size stays
// Objects that are not present (their hash was passed over) get no name.
//
// The index id and every name come from outside: each must stay below its
// folder and fit there (platform/fs/safe_path.h); the first one that does not
// fails the whole step before anything is written, with
//   "erreur de parsing: index des assets invalide: nom refusé, il sortirait
//    de son dossier: \"{name}\""   (or the too-long text of safe_path.h)
// Every file is reached from the game folder's descriptor, never through a
// link below it.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "versions/error.h"
#include "versions/version_document.h"

namespace velmora::versions {

// The folder the game reads its assets from by name (assets/virtual/<id>),
// its names given; none for an index read by digest, which is left as it is.
std::expected<std::optional<std::filesystem::path>, VersionError> name_assets(
    const AssetIndexFile& index, std::string_view index_id, const std::filesystem::path& game_dir);

}  // namespace velmora::versions
