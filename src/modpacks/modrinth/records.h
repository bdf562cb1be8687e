// The Modrinth API's replies as read (search hits, project versions) and the
// records the page receives from them.
//
// Replies are read strictly: unknown keys are skipped, a missing required
// key, a repeated key or a value of the wrong kind fails the whole reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/fields.h"

namespace velmora::modpacks {

// A search hit as the page receives it (Modrinth and CurseForge alike).
struct ModpackSearchResult {
  std::string project_id;
  std::string title;
  std::string description;
  std::optional<std::string> icon_url;
  std::string author;
  std::uint64_t downloads = 0;
  std::optional<std::string> client_side;
  std::optional<std::string> server_side;
  friend bool operator==(const ModpackSearchResult&, const ModpackSearchResult&) = default;
};

// A Modrinth search hit holds exactly the fields the page receives.
using SearchHitRaw = ModpackSearchResult;

struct SearchResponse {
  std::vector<SearchHitRaw> hits;
};

struct VersionFileRaw {
  std::string url;
  std::string filename;
  bool primary = false;
  std::optional<std::uint64_t> size = {};  // in bytes, as the service announces it
};

struct VersionRaw {
  std::string id;
  std::string version_number;
  std::vector<std::string> game_versions;
  std::vector<std::string> loaders;
  std::vector<VersionFileRaw> files;
};

// A project's version as the page receives it (its files dropped).
struct ModpackVersion {
  std::string id;
  std::string version_number;
  std::vector<std::string> game_versions;
  std::vector<std::string> loaders;
  friend bool operator==(const ModpackVersion&, const ModpackVersion&) = default;
};

// The file chosen for a content item.
struct PickedVersionFile {
  std::string version_id;
  std::string version_number;
  std::string url;
  std::string filename;
  std::optional<std::uint64_t> size;  // the download stops past it
  friend bool operator==(const PickedVersionFile&, const PickedVersionFile&) = default;
};

// Each record's keys, for reading the replies and writing the page's forms
// (declared order, null for none).
const json::Table<ModpackSearchResult>& json_table(json::For<ModpackSearchResult>);
const json::Table<SearchResponse>& json_table(json::For<SearchResponse>);
const json::Table<VersionFileRaw>& json_table(json::For<VersionFileRaw>);
const json::Table<VersionRaw>& json_table(json::For<VersionRaw>);
const json::Table<ModpackVersion>& json_table(json::For<ModpackVersion>);

// Whole reply bodies.
json::Result<SearchResponse> parse_search_response(std::string_view body);
json::Result<std::vector<VersionRaw>> parse_versions(std::string_view body);

ModpackSearchResult modrinth_hit_to_result(const SearchHitRaw& hit);
ModpackVersion version_to_modpack_version(const VersionRaw& version);

}  // namespace velmora::modpacks
