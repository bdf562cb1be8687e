// The Modrinth API client: project search and a project's versions.
//
// `api` is the API base without a final "/" (Services::modrinth_api). Each
// call makes its own HTTP client and sends the User-Agent
// "velmora-launcher (contact via github)". The reply's status is not judged:
// the body is read whatever it is, and a body that is not the expected
// record (an error object, an HTML page) is the network error
// "erreur réseau: error decoding response body".
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modpacks/errors/modpack_error.h"
#include "modpacks/modrinth/records.h"

namespace velmora::modpacks {

inline constexpr std::string_view modrinth_user_agent = "velmora-launcher (contact via github)";

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The URL with its query: each key and value form-encoded (space as "+"),
// pairs joined in order; no "?" without pairs.
std::string url_with_query(std::string_view url, const QueryPairs& pairs);

// The facets text: [["project_type:T"],["versions:V"],["categories:L"]],
// the last two groups only when given (an empty text counts as given).
// Values go in unchanged.
std::string search_facets(std::string_view project_type, const std::optional<std::string>& game_version,
                          const std::optional<std::string>& loader);

// GET {api}/search?query=..&facets=..&limit=20; the hits in reply order.
std::expected<std::vector<ModpackSearchResult>, ModpackError> search_modrinth(
    std::string_view api, std::string_view query, std::string_view project_type,
    const std::optional<std::string>& game_version, const std::optional<std::string>& loader);

// GET {api}/project/{id}/version with "game_versions" and "loaders" as
// one-element JSON arrays when given. The id is percent-encoded as one path
// segment, so it cannot reach another endpoint.
std::expected<std::vector<VersionRaw>, ModpackError> fetch_project_versions(
    std::string_view api, std::string_view project_id, const std::optional<std::string>& game_version,
    const std::optional<std::string>& loader);

// The first listed version's first primary file, else its first file; no
// version, or a first version without files, is the no-version error.
std::expected<PickedVersionFile, ModpackError> pick_version_file(
    std::string_view api, std::string_view project_id, const std::optional<std::string>& game_version,
    const std::optional<std::string>& loader);

// The same choice over a list already fetched (the modpack install uses it).
std::expected<PickedVersionFile, ModpackError> pick_first_version_file(
    const std::vector<VersionRaw>& versions);

}  // namespace velmora::modpacks
