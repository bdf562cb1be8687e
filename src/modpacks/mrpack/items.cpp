/*
 * Derives the installed modpack's content items, loader and game version from a parsed index.
 * Items come from the file list, with title and type read off each path alone; loader and version
 * come from the dependency map. Apart from the fresh ids, results depend only on the arguments.
 */
#include "modpacks/mrpack/items.h"

#include <array>
#include <utility>

#include "modpacks/store/store.h"

namespace velmora::modpacks {

std::string path_file_stem(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // Only the last extension goes: "config/a.tar.gz" gives "a.tar". A path ending in "/" has an
  // empty name and so an empty stem.
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string content_type_from_path(std::string_view path) {
  // Without a "/", find gives npos and substr takes the whole path.
  const std::string_view first = path.substr(0, path.find('/'));
  if (first == "datapacks") return "datapack";
  if (first == "shaderpacks") return "shader";
  if (first == "resourcepacks") return "resourcepack";
  return "mod";
}

std::optional<ModpackContentItem> mrpack_file_to_item(const MrpackFile& file) {
  if (file.client_unsupported()) return std::nullopt;
  ModpackContentItem item;
  // The id is new on every call, so converting one file twice gives two different items.
  item.id = new_id();
  item.title = path_file_stem(file.path);
  item.project_type = content_type_from_path(file.path);
  item.filename = file.path;
  item.source = "modrinth";
  if (file.env) {
    item.client_side = file.env->client;
    item.server_side = file.env->server;
  }
  return item;
}

std::vector<ModpackContentItem> items_from_mrpack(const std::vector<MrpackFile>& files) {
  std::vector<ModpackContentItem> items;
  for (const MrpackFile& file : files)
    if (auto item = mrpack_file_to_item(file)) items.push_back(std::move(*item));
  return items;
}

DetectedLoader detect_mrpack_loader(const std::map<std::string, std::string>& dependencies) {
  // The array's order decides, not the map's sorted one: with both "forge" and "neoforge" present
  // the answer is "neoforge".
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> keys{{
      {"neoforge", "neoforge"},
      {"forge", "forge"},
      {"fabric-loader", "fabric"},
      {"quilt-loader", "quilt"},
  }};
  for (const auto& [key, loader] : keys)
    if (auto found = dependencies.find(std::string(key)); found != dependencies.end())
      return DetectedLoader{std::string(loader), found->second};
  // A missing loader is a value, not a failure: "inconnu" with no version.
  return DetectedLoader{"inconnu", std::nullopt};
}

std::string mrpack_game_version(const std::map<std::string, std::string>& dependencies) {
  auto found = dependencies.find("minecraft");
  return found == dependencies.end() ? "inconnue" : found->second;
}

}  // namespace velmora::modpacks
