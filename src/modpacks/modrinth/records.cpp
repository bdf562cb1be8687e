#include "modpacks/modrinth/records.h"

#include <utility>

namespace velmora::modpacks {
namespace {

using json::Node;
using json::Record;

template <class T>
Record<T>& text_list(Record<T>& record, std::string key, std::vector<std::string> T::*member) {
  return record.required(std::move(key), [member](const Node& node, T& target) {
    return Record<T>::assign(json::read_list<std::string>(node, json::read_string), target.*member);
  });
}

const Record<SearchHitRaw>& hit_record() {
  static const Record<SearchHitRaw> record = [] {
    Record<SearchHitRaw> r("SearchHitRaw");
    r.text("project_id", &SearchHitRaw::project_id)
        .text("title", &SearchHitRaw::title)
        .text("description", &SearchHitRaw::description)
        .optional_text("icon_url", &SearchHitRaw::icon_url)
        .text("author", &SearchHitRaw::author)
        .u64("downloads", &SearchHitRaw::downloads)
        .optional_text("client_side", &SearchHitRaw::client_side)
        .optional_text("server_side", &SearchHitRaw::server_side);
    return r;
  }();
  return record;
}

const Record<SearchResponse>& response_record() {
  static const Record<SearchResponse> record = [] {
    Record<SearchResponse> r("SearchResponse");
    r.required("hits", [](const Node& node, SearchResponse& target) {
      return Record<SearchResponse>::assign(
          json::read_list<SearchHitRaw>(node, [](const Node& hit) { return hit_record().read(hit); }),
          target.hits);
    });
    return r;
  }();
  return record;
}

const Record<VersionFileRaw>& file_record() {
  static const Record<VersionFileRaw> record = [] {
    Record<VersionFileRaw> r("VersionFileRaw");
    r.text("url", &VersionFileRaw::url)
        .text("filename", &VersionFileRaw::filename)
        .boolean("primary", &VersionFileRaw::primary);
    return r;
  }();
  return record;
}

const Record<VersionRaw>& version_record() {
  static const Record<VersionRaw> record = [] {
    Record<VersionRaw> r("VersionRaw");
    r.text("id", &VersionRaw::id).text("version_number", &VersionRaw::version_number);
    text_list(r, "game_versions", &VersionRaw::game_versions);
    text_list(r, "loaders", &VersionRaw::loaders);
    r.required("files", [](const Node& node, VersionRaw& target) {
      return Record<VersionRaw>::assign(
          json::read_list<VersionFileRaw>(node, [](const Node& file) { return file_record().read(file); }),
          target.files);
    });
    return r;
  }();
  return record;
}

json::Value text_list_value(const std::vector<std::string>& texts) {
  json::Value out = json::Value::array();
  for (const std::string& text : texts) out.push_back(text);
  return out;
}

}  // namespace

json::Result<SearchResponse> parse_search_response(std::string_view body) {
  return json::decode<SearchResponse>(body, [](const Node& node) { return response_record().read(node); });
}

json::Result<std::vector<VersionRaw>> parse_versions(std::string_view body) {
  return json::decode<std::vector<VersionRaw>>(body, [](const Node& node) {
    return json::read_list<VersionRaw>(node,
                                       [](const Node& version) { return version_record().read(version); });
  });
}

ModpackSearchResult modrinth_hit_to_result(const SearchHitRaw& hit) { return hit; }

ModpackVersion version_to_modpack_version(const VersionRaw& version) {
  return ModpackVersion{version.id, version.version_number, version.game_versions, version.loaders};
}

json::Value search_result_value(const ModpackSearchResult& result) {
  json::Value out = json::Value::object();
  out["project_id"] = result.project_id;
  out["title"] = result.title;
  out["description"] = result.description;
  out["icon_url"] = json::or_null(result.icon_url);
  out["author"] = result.author;
  out["downloads"] = result.downloads;
  out["client_side"] = json::or_null(result.client_side);
  out["server_side"] = json::or_null(result.server_side);
  return out;
}

json::Value search_results_value(const std::vector<ModpackSearchResult>& results) {
  json::Value out = json::Value::array();
  for (const ModpackSearchResult& result : results) out.push_back(search_result_value(result));
  return out;
}

json::Value modpack_version_value(const ModpackVersion& version) {
  json::Value out = json::Value::object();
  out["id"] = version.id;
  out["version_number"] = version.version_number;
  out["game_versions"] = text_list_value(version.game_versions);
  out["loaders"] = text_list_value(version.loaders);
  return out;
}

json::Value modpack_versions_value(const std::vector<ModpackVersion>& versions) {
  json::Value out = json::Value::array();
  for (const ModpackVersion& version : versions) out.push_back(modpack_version_value(version));
  return out;
}

}  // namespace velmora::modpacks
