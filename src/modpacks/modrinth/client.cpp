/*
 * Asks the Modrinth API for search hits and version lists, and chooses the file to download. Both
 * requests go the same way: parameters are collected as pairs, url_with_query encodes them onto
 * the address, and get_record fetches the body and decodes it with the parser it is handed.
 * pick_version_file joins the fetch and the choice, while pick_first_version_file chooses from a
 * list without any network access.
 */
#include "modpacks/modrinth/client.h"

#include <algorithm>

#include "platform/http/client.h"
#include "platform/http/url.h"

namespace velmora::modpacks {
namespace {

// One GET with the Modrinth User-Agent, its body decoded by `parse`.
template <class T, class Parse>
std::expected<T, ModpackError> get_record(const std::string& url, Parse parse) {
  http::Client client;
  auto response = client.get(url, {{"User-Agent", std::string(modrinth_user_agent)}});
  if (!response) return std::unexpected(ModpackError::network(response.error().text()));
  auto record = parse(response->body);
  // The parser's own detail is dropped here: callers get one fixed text whatever was wrong with
  // the body.
  if (!record) return std::unexpected(ModpackError::network(http::decode_error().text()));
  return std::move(*record);
}

// Gives raw JSON text: 1.20.1 becomes ["1.20.1"]. Encoding for the URL comes later, in
// url_with_query.
std::string one_text_array(std::string_view value) { return "[\"" + std::string(value) + "\"]"; }

}  // namespace

std::string url_with_query(std::string_view url, const QueryPairs& pairs) {
  if (pairs.empty()) return std::string(url);
  return std::string(url) + "?" + http::form_body(pairs);
}

std::string search_facets(std::string_view project_type, const std::optional<std::string>& game_version,
                          const std::optional<std::string>& loader) {
  // Each condition gets an inner array of its own because Modrinth wants every group to match but
  // only one value within a group; sharing one array would widen the search instead of narrowing
  // it. For "mod", 1.20.1 and fabric the text is
  // [["project_type:mod"],["versions:1.20.1"],["categories:fabric"]].
  std::string groups = one_text_array("project_type:" + std::string(project_type));
  if (game_version) groups += "," + one_text_array("versions:" + *game_version);
  if (loader) groups += "," + one_text_array("categories:" + *loader);
  return "[" + groups + "]";
}

std::expected<std::vector<ModpackSearchResult>, ModpackError> search_modrinth(
    std::string_view api, std::string_view query, std::string_view project_type,
    const std::optional<std::string>& game_version, const std::optional<std::string>& loader) {
  const QueryPairs pairs{{"query", std::string(query)},
                         {"facets", search_facets(project_type, game_version, loader)},
                         {"limit", "20"}};
  auto response =
      get_record<SearchResponse>(url_with_query(std::string(api) + "/search", pairs),
                                 [](std::string_view body) { return parse_search_response(body); });
  if (!response) return std::unexpected(response.error());
  std::vector<ModpackSearchResult> results;
  results.reserve(response->hits.size());
  std::transform(response->hits.begin(), response->hits.end(), std::back_inserter(results),
                 modrinth_hit_to_result);
  return results;
}

std::expected<std::vector<VersionRaw>, ModpackError> fetch_project_versions(
    std::string_view api, std::string_view project_id, const std::optional<std::string>& game_version,
    const std::optional<std::string>& loader) {
  // Without filters the list stays empty and the URL ends at "/version", which is how
  // install_modpack asks.
  QueryPairs pairs;
  if (game_version) pairs.emplace_back("game_versions", one_text_array(*game_version));
  if (loader) pairs.emplace_back("loaders", one_text_array(*loader));
  const std::string url = std::string(api) + "/project/" + http::encode_component(project_id) + "/version";
  return get_record<std::vector<VersionRaw>>(url_with_query(url, pairs),
                                             [](std::string_view body) { return parse_versions(body); });
}

std::expected<PickedVersionFile, ModpackError> pick_first_version_file(
    const std::vector<VersionRaw>& versions) {
  // Tested first because front() on an empty vector is undefined. A first version without files
  // ends the choice; the second is not tried.
  if (versions.empty() || versions.front().files.empty()) return std::unexpected(ModpackError::no_version());
  const VersionRaw& version = versions.front();
  // The search stops at the first marked file: of a, b (primary) and c (primary) it takes b, and
  // with none marked the fallback below takes a.
  auto primary = std::find_if(version.files.begin(), version.files.end(),
                              [](const VersionFileRaw& file) { return file.primary; });
  const VersionFileRaw& file = primary != version.files.end() ? *primary : version.files.front();
  // The fields are copied, so the result does not depend on how long `versions` lives.
  return PickedVersionFile{version.id, version.version_number, file.url, file.filename, file.size};
}

std::expected<PickedVersionFile, ModpackError> pick_version_file(
    std::string_view api, std::string_view project_id, const std::optional<std::string>& game_version,
    const std::optional<std::string>& loader) {
  // The filters act on the service's side, so the "first" version chosen below is the first of
  // those that matched.
  auto versions = fetch_project_versions(api, project_id, game_version, loader);
  if (!versions) return std::unexpected(versions.error());
  return pick_first_version_file(*versions);
}

}  // namespace velmora::modpacks
