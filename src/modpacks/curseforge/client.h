// The CurseForge API client (version 1) and its content search.
//
// Every request carries the key in "x-api-key" and no header of the
// program's own; an empty key answers the missing-key error without sending
// anything. Only a 200-299 status counts as success; a reply that is not the
// expected record is "erreur réseau: error decoding response body". The key
// never enters a text: errors carry the HTTP layer's texts only.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modpacks/curseforge/records.h"
#include "modpacks/errors/modpack_error.h"
#include "modpacks/modrinth/records.h"
#include "platform/http/client.h"
#include "platform/http/transfer_pool.h"
#include "platform/services/services.h"

namespace velmora::modpacks {

// Where the API lives and the key it is called with.
struct CurseForgeApi {
  std::string origin;  // Services::curseforge_api, e.g. https://api.curseforge.com
  std::string key;     // Services::curseforge_api_key
  // The version 1 base: origin + "/v1".
  std::string base() const;
};

// The API and key the services name.
CurseForgeApi curseforge_api(const services::Services& services);

// "mod" 6, "modpack" 4471, "resourcepack" 12 (exact); none for anything else.
std::optional<std::uint32_t> curseforge_class_id(std::string_view project_type);
// "forge" 1, "fabric" 4, "quilt" 5, "neoforge" 6 (exact); none for anything else.
std::optional<std::uint32_t> curseforge_loader_type(std::string_view loader);

// GET {base}/mods/search with gameId, classId, pageSize 20, sortField 2,
// sortOrder desc, then searchFilter (a non-empty query, untrimmed),
// gameVersion (whenever given, "" included) and modLoaderType (only for
// "mod" and a known loader). An unsupported type fails before any request.
std::expected<std::vector<ModpackSearchResult>, ModpackError> search_curseforge(
    const CurseForgeApi& api, std::string_view query, std::string_view project_type,
    const std::optional<std::string>& game_version, const std::optional<std::string>& loader);

// The first file of GET {base}/mods/{id}/files?pageSize=1[&gameVersion][&modLoaderType],
// on the caller's client; an empty list is the no-version error.
std::expected<CurseForgeFileData, ModpackError> fetch_curseforge_latest_file(
    http::Client& client, const CurseForgeApi& api, std::uint64_t mod_id,
    const std::optional<std::string>& game_version, const std::optional<std::string>& loader);

// GET {base}/mods/{project}/files/{file}; a refused status is
// "l'API CurseForge a refusé la requête pour le mod {project} (code {status}) ...".
std::expected<CurseForgeFileData, ModpackError> fetch_curseforge_file(http::Client& client,
                                                                      const CurseForgeApi& api,
                                                                      std::uint64_t project_id,
                                                                      std::uint64_t file_id);

// The answers of many file requests, sent together over the pool (bounded,
// each with the key, as above) and read in the given order: the files up to
// the first failure, and that failure. The later answers are dropped. An
// empty key sends nothing and stops at once.
struct CurseForgeFiles {
  std::vector<CurseForgeFileData> files;  // from the first ref on
  std::optional<ModpackError> stop;
};
CurseForgeFiles fetch_curseforge_files(http::TransferPool& pool, const CurseForgeApi& api,
                                       const std::vector<CurseForgeFileRef>& refs);

// POST {base}/mods {"modIds":[...]}: the infos by id (a later entry of one id
// wins). Never fails: any failure, or no ids (nothing sent), gives none.
std::map<std::uint64_t, CurseForgeModInfo> fetch_curseforge_mods(http::Client& client,
                                                                 const CurseForgeApi& api,
                                                                 const std::vector<std::uint64_t>& ids);

ModpackSearchResult curseforge_hit_to_result(const CurseForgeSearchHit& hit);

// A project id the page sends back: decimal digits with one optional leading
// "+" (leading zeros kept out of the value), at most 2^64 - 1; none otherwise
// (ModpackError::invalid_curseforge_id is the commands' answer then).
std::optional<std::uint64_t> parse_curseforge_id(std::string_view text);

// A download address as a browser sends it: space, quotes, angle brackets,
// braces, backtick, control bytes and non-ASCII bytes percent-encoded; every
// other byte ("%", "+", "[", "]" among them) kept.
std::string browser_url(std::string_view url);

}  // namespace velmora::modpacks
