/*
 * Fetches the loader versions that fit a game version and reduces them to plain lists of strings.
 * Fabric and Quilt share one JSON path, where the service is asked for the game version itself.
 * Forge and NeoForge read a whole Maven metadata file, keep the values with the game version's
 * prefix and turn the order round. The four fetches can run at once for an overview of all
 * loaders, or one is picked by the loader's name. Failures travel as the error side of VersionList
 * until loaders_for_version treats them like empty lists.
 */
#include "loaders/version_lists.h"

#include <algorithm>
#include <future>

#include "platform/http/charset.h"
#include "platform/http/url.h"
#include "platform/json/fields.h"

namespace velmora::loaders {

namespace {

struct LoaderBuild {
  std::string version;
};
struct LoaderEntry {
  LoaderBuild loader;
};

// The static table is built on the first call and shared afterwards. C++ makes that first
// construction thread-safe, which matters because the Fabric and Quilt lists are fetched on two
// threads at once.
const json::Table<LoaderBuild>& json_table(json::For<LoaderBuild>) {
  static const json::Table<LoaderBuild> table("FabricLikeLoaderVersion",
                                              {json::field("version", &LoaderBuild::version)});
  return table;
}

const json::Table<LoaderEntry>& json_table(json::For<LoaderEntry>) {
  static const json::Table<LoaderEntry> table("FabricLikeLoaderEntry",
                                              {json::field("loader", &LoaderEntry::loader)});
  return table;
}

std::vector<http::Header> list_headers() { return {{"User-Agent", std::string(list_user_agent)}}; }

// Takes its argument by value, so a filter's temporary result is moved in and reversed in place
// without copying the strings.
std::vector<std::string> reversed(std::vector<std::string> values) {
  std::reverse(values.begin(), values.end());
  return values;
}

}  // namespace

VersionList fetch_fabric_like_versions(std::string_view base, std::string_view game_version) {
  http::Client client;
  auto response = client.get(std::string(base) + "/" + http::encode_component(game_version), list_headers());
  // A body that breaks off counts as no list here; only a missing answer fails.
  if (!response && http::is_body_error(response.error())) return std::vector<std::string>{};
  if (!response) return std::unexpected(response.error());
  if (!response->ok()) return std::vector<std::string>{};
  auto entries =
      json::decode<std::vector<LoaderEntry>>(response->body, json::read_as<std::vector<LoaderEntry>>);
  std::vector<std::string> versions;
  // An answer that does not decode gives an empty list, not an error, so callers see it as a
  // loader without versions.
  if (!entries) return versions;
  for (LoaderEntry& entry : *entries) versions.push_back(std::move(entry.loader.version));
  return versions;
}

VersionList fetch_maven_versions(const std::string& url) {
  http::Client client;
  auto response = client.get(url, list_headers());
  if (!response) return std::unexpected(response.error());
  return extract_xml_tag_values(http::body_text(*response), "version");
}

// `text` is a view that shrinks from the front as values are taken. With the tag "v",
// "<v>1</v><v>2" gives only "1": the second opening mark finds no closing one and the loop ends.
std::vector<std::string> extract_xml_tag_values(std::string_view text, std::string_view tag) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  std::vector<std::string> values;
  for (;;) {
    const std::size_t start = text.find(open);
    if (start == std::string_view::npos) break;
    // The opening mark is cut off before the closing one is searched, so `end` is the value's
    // length and a stray closing mark further left cannot match.
    text.remove_prefix(start + open.size());
    const std::size_t end = text.find(close);
    if (end == std::string_view::npos) break;
    values.emplace_back(text.substr(0, end));
    text.remove_prefix(end + close.size());
  }
  return values;
}

// The closing dot ends the last number: "1.21.1" gives "21.1.", which takes "21.1.5" but not
// "21.10.5". A version without a patch number gets ".0." for the same reason, so "21.0." does not
// take "21.1.5".
std::optional<std::string> neoforge_version_prefix(std::string_view game_version) {
  if (!game_version.starts_with("1.")) return std::nullopt;
  const std::string rest(game_version.substr(2));
  if (rest.find('.') != std::string::npos) return rest + ".";
  return rest + ".0.";
}

// The "-" belongs to the prefix so that one game version does not take another's builds: "1.20"
// looks for "1.20-" and passes over "1.20.1-47.2.0", while "1.20.1" keeps that value as "47.2.0".
std::vector<std::string> forge_version_filter(const std::vector<std::string>& values,
                                              std::string_view game_version) {
  const std::string prefix = std::string(game_version) + "-";
  std::vector<std::string> kept;
  for (const std::string& value : values)
    if (value.starts_with(prefix)) kept.push_back(value.substr(prefix.size()));
  return kept;
}

std::vector<std::string> neoforge_version_filter(const std::vector<std::string>& values,
                                                 std::string_view prefix) {
  std::vector<std::string> kept;
  for (const std::string& value : values)
    if (value.starts_with(prefix)) kept.push_back(value);
  return kept;
}

VersionList fetch_fabric_versions(const services::Services& services, std::string_view game_version) {
  return fetch_fabric_like_versions(services.fabric_meta + "/v2/versions/loader", game_version);
}

VersionList fetch_quilt_versions(const services::Services& services, std::string_view game_version) {
  return fetch_fabric_like_versions(services.quilt_meta + "/v3/versions/loader", game_version);
}

VersionList fetch_forge_versions(const services::Services& services, std::string_view game_version) {
  auto values = fetch_maven_versions(services.forge_maven + "/net/minecraftforge/forge/maven-metadata.xml");
  // A failed request is handed on as it is; only a list that arrived is filtered.
  if (!values) return values;
  return reversed(forge_version_filter(*values, game_version));
}

VersionList fetch_neoforge_versions(const services::Services& services, std::string_view game_version) {
  // The prefix is worked out before the request because a game version without one can match
  // nothing in the file.
  const auto prefix = neoforge_version_prefix(game_version);
  if (!prefix) return std::vector<std::string>{};
  auto values =
      fetch_maven_versions(services.neoforge_maven + "/releases/net/neoforged/neoforge/maven-metadata.xml");
  if (!values) return values;
  return reversed(neoforge_version_filter(*values, *prefix));
}

AllLoaderLists fetch_all_loader_lists(const services::Services& services, std::string_view game_version) {
  // Three lists on threads of their own, the fourth on the calling one; each
  // builds its own client.
  const std::string game(game_version);
  // The lambdas hold references to `services` and `game`. These stay valid because a future from
  // std::async waits for its thread when destroyed, even if this function is left by an exception.
  // std::launch::async forces a real thread; the default policy could put the work off until
  // get().
  auto fabric = std::async(std::launch::async, [&] { return fetch_fabric_versions(services, game); });
  auto quilt = std::async(std::launch::async, [&] { return fetch_quilt_versions(services, game); });
  auto forge = std::async(std::launch::async, [&] { return fetch_forge_versions(services, game); });
  VersionList neoforge = fetch_neoforge_versions(services, game);
  // Each get() waits for its thread, so the call lasts about as long as the slowest list. One
  // list's error stays in its own member and does not disturb the others.
  return {fabric.get(), quilt.get(), forge.get(), std::move(neoforge)};
}

std::vector<std::string> loaders_for_version(const services::Services& services,
                                             std::string_view game_version) {
  const AllLoaderLists lists = fetch_all_loader_lists(services, game_version);
  // The array fixes the order of the result, whichever list arrived first. It holds pointers into
  // `lists`, so no list is copied.
  const std::pair<const char*, const VersionList*> in_order[] = {{"fabric", &lists.fabric},
                                                                 {"quilt", &lists.quilt},
                                                                 {"forge", &lists.forge},
                                                                 {"neoforge", &lists.neoforge}};
  std::vector<std::string> ids;
  for (const auto& [id, list] : in_order)
    if (list->has_value() && !(*list)->empty()) ids.emplace_back(id);
  return ids;
}

VersionList loader_versions(const services::Services& services, std::string_view game_version,
                            std::string_view loader) {
  if (loader == "fabric") return fetch_fabric_versions(services, game_version);
  if (loader == "quilt") return fetch_quilt_versions(services, game_version);
  if (loader == "forge") return fetch_forge_versions(services, game_version);
  if (loader == "neoforge") return fetch_neoforge_versions(services, game_version);
  return std::vector<std::string>{};
}

}  // namespace velmora::loaders
