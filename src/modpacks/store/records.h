// The records of the installed-modpacks store ("modpacks.json").
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora::modpacks {

struct ModpackContentItem {
  std::string id;
  std::string title;
  std::optional<std::string> description = {};
  std::optional<std::string> icon_url = {};
  std::string project_type;  // "mod", "resourcepack", "datapack" or "shader"
  std::string filename;      // bare name, or a "/" path inside the modpack folder
  std::optional<std::string> version_number = {};
  std::string source = "unknown";  // absent in a stored item reads as "unknown"
  std::optional<std::string> client_side = {};
  std::optional<std::string> server_side = {};
  friend bool operator==(const ModpackContentItem&, const ModpackContentItem&) = default;
};

struct InstalledModpack {
  std::string id;
  std::string modrinth_project_id;
  std::string title;
  std::optional<std::string> icon_url;
  std::string version_number;
  std::string game_version;
  std::string loader;
  std::optional<std::string> loader_version;
  std::string mods_dir;             // full path of the modpack's own folder
  std::string source = "modrinth";  // absent in a stored record reads as "modrinth"
  std::vector<ModpackContentItem> items;
  std::optional<std::string> velmora_repo;
  std::optional<std::string> velmora_release_tag;
  std::optional<bool> velmora_is_publisher;
  friend bool operator==(const InstalledModpack&, const InstalledModpack&) = default;
};

// The record of "modpacks.json", with the file's full path and how start-up
// found the file (neither is ever written into it).
struct PersistedModpacks {
  std::vector<InstalledModpack> modpacks;
  std::string path;
  // A file stood there but could not be read (damaged, past its bound, no
  // regular file, too large for the memory left): the list may lack records
  // it holds, until a save replaces it.
  bool unreadable = false;
  friend bool operator==(const PersistedModpacks&, const PersistedModpacks&) = default;
};

}  // namespace velmora::modpacks
