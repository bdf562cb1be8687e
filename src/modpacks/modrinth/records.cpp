/*
 * Binds the keys of Modrinth's JSON replies to the members of the record types, and turns reply
 * records into those the page receives. Each json_table overload builds its table once, on the
 * first call, and returns the same one afterwards; its unnamed json::For argument only selects the
 * overload. The parse functions decode a whole body, nested records included: a search response
 * leads to its hits, a version to its files.
 */
#include "modpacks/modrinth/records.h"

namespace velmora::modpacks {

// One table serves both the hits read from Modrinth and the results given to the page, since
// SearchHitRaw is an alias of this type. A key renamed here changes both sides.
const json::Table<ModpackSearchResult>& json_table(json::For<ModpackSearchResult>) {
  using Hit = ModpackSearchResult;
  // A function-local static is initialised once even when threads arrive together, so the
  // reference returned stays good for later callers.
  static const json::Table<Hit> table("SearchHitRaw", {
                                                          json::field("project_id", &Hit::project_id),
                                                          json::field("title", &Hit::title),
                                                          json::field("description", &Hit::description),
                                                          json::field("icon_url", &Hit::icon_url),
                                                          json::field("author", &Hit::author),
                                                          json::field("downloads", &Hit::downloads),
                                                          json::field("client_side", &Hit::client_side),
                                                          json::field("server_side", &Hit::server_side),
                                                      });
  return table;
}

// Only the hits are taken; the paging numbers Modrinth sends beside them are unknown keys here and
// are skipped.
const json::Table<SearchResponse>& json_table(json::For<SearchResponse>) {
  static const json::Table<SearchResponse> table("SearchResponse",
                                                 {json::field("hits", &SearchResponse::hits)});
  return table;
}

// The size read here travels through PickedVersionFile to fetch_modpack_archive, where it bounds
// the download.
const json::Table<VersionFileRaw>& json_table(json::For<VersionFileRaw>) {
  using File = VersionFileRaw;
  static const json::Table<File> table("VersionFileRaw", {
                                                             json::field("url", &File::url),
                                                             json::field("filename", &File::filename),
                                                             json::field("primary", &File::primary),
                                                             json::field("size", &File::size),
                                                         });
  return table;
}

const json::Table<VersionRaw>& json_table(json::For<VersionRaw>) {
  static const json::Table<VersionRaw> table("VersionRaw",
                                             {
                                                 json::field("id", &VersionRaw::id),
                                                 json::field("version_number", &VersionRaw::version_number),
                                                 json::field("game_versions", &VersionRaw::game_versions),
                                                 json::field("loaders", &VersionRaw::loaders),
                                                 json::field("files", &VersionRaw::files),
                                             });
  return table;
}

// The keys of VersionRaw without "files", so this form carries no download address.
const json::Table<ModpackVersion>& json_table(json::For<ModpackVersion>) {
  static const json::Table<ModpackVersion> table(
      "ModpackVersion", {
                            json::field("id", &ModpackVersion::id),
                            json::field("version_number", &ModpackVersion::version_number),
                            json::field("game_versions", &ModpackVersion::game_versions),
                            json::field("loaders", &ModpackVersion::loaders),
                        });
  return table;
}

json::Result<SearchResponse> parse_search_response(std::string_view body) {
  return json::decode<SearchResponse>(body);
}

// The reply is a bare JSON array with no object around it, so the list's reader is named
// explicitly instead of coming from a table of this file. A list that comes out empty is turned
// into the no-version error later, by pick_first_version_file.
json::Result<std::vector<VersionRaw>> parse_versions(std::string_view body) {
  return json::decode<std::vector<VersionRaw>>(body, json::read_as<std::vector<VersionRaw>>);
}

// A plain copy while both names mean the same type. search_modrinth maps every hit through it, so
// a difference between the two records would be handled here.
ModpackSearchResult modrinth_hit_to_result(const SearchHitRaw& hit) { return hit; }

// Values are matched to members by position. The two texts, and likewise the two lists, have the
// same type, so swapping a pair would still compile and send the page wrong data.
ModpackVersion version_to_modpack_version(const VersionRaw& version) {
  return ModpackVersion{version.id, version.version_number, version.game_versions, version.loaders};
}

}  // namespace velmora::modpacks
