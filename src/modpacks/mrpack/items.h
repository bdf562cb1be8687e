// What an ".mrpack" index gives the installed modpack: its content items and
// its loader.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modpacks/mrpack/index.h"
#include "modpacks/store/records.h"

namespace velmora::modpacks {

// The part after the last "/" ("\" is no separator) without its last
// extension; a name whose only "." is its first character stays whole:
// "mods/example-1.2.3.jar" -> "example-1.2.3", "mods/.hidden" -> ".hidden".
std::string path_file_stem(std::string_view path);

// The first "/" part compared exactly: "datapacks" -> "datapack",
// "shaderpacks" -> "shader", "resourcepacks" -> "resourcepack", else "mod".
std::string content_type_from_path(std::string_view path);

// One item per file the client needs (a fresh id, the stem as title, the whole
// path as filename, source "modrinth", the env's words as sides); none for a
// file whose client word is exactly "unsupported".
std::optional<ModpackContentItem> mrpack_file_to_item(const MrpackFile& file);
std::vector<ModpackContentItem> items_from_mrpack(const std::vector<MrpackFile>& files);

struct DetectedLoader {
  std::string loader;  // "neoforge", "forge", "fabric", "quilt" or "inconnu"
  std::optional<std::string> version;
  friend bool operator==(const DetectedLoader&, const DetectedLoader&) = default;
};

// The first present of "neoforge", "forge", "fabric-loader", "quilt-loader".
DetectedLoader detect_mrpack_loader(const std::map<std::string, std::string>& dependencies);

// The "minecraft" dependency, "inconnue" without it.
std::string mrpack_game_version(const std::map<std::string, std::string>& dependencies);

}  // namespace velmora::modpacks
