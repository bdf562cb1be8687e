/*
 * Builds the requests to the CurseForge API and turns its replies into records or errors. Single
 * requests go through `send_with_key`, which adds the key, and the GET ones continue through
 * `judge_reply`, which checks the send, then the status, then the body. The batch of file requests
 * runs on a transfer pool instead, so it adds the key itself and joins the same path at
 * `judge_reply`. The mod lookup swallows its errors, as its result is optional detail for the
 * caller. The remaining functions are pure conversions of ids, names and addresses.
 */
#include "modpacks/curseforge/client.h"

#include <algorithm>
#include <future>
#include <iterator>
#include <limits>

#include "modpacks/modrinth/client.h"
#include "platform/http/url.h"

namespace velmora::modpacks {
namespace {

using Reply = std::expected<http::Response, ModpackError>;

// Sends one request with the key; a send failure is the network error. The
// status is the caller's to judge.
Reply send_with_key(http::Client& client, const CurseForgeApi& api, http::Request request) {
  // Checked here so that the callers of this helper need no key test of their own;
  // `fetch_curseforge_files` bypasses it and repeats both the test and the header.
  if (api.key.empty()) return std::unexpected(ModpackError::missing_api_key());
  request.headers.emplace_back("x-api-key", api.key);
  auto response = client.send(request);
  if (!response) return std::unexpected(ModpackError::network(response.error().text()));
  return std::move(*response);
}

// The decoder's own message is dropped: whatever part of the body did not match, the caller gets
// the same fixed text as a network error.
template <class T>
std::expected<T, ModpackError> decode_reply(const http::Response& response) {
  auto record = json::decode<T>(response.body);
  if (!record) return std::unexpected(ModpackError::network(http::decode_error().text()));
  return std::move(*record);
}

// A reply's record; a non-2xx status becomes `refused(status)`.
template <class T, class Refused>
std::expected<T, ModpackError> judge_reply(const Reply& response, Refused refused) {
  // The order matters: a failed send has no response to look at, and the body of a refused status
  // is not decoded, so a 404 with an error page is reported by its status and not as a decoding
  // error.
  if (!response) return std::unexpected(response.error());
  if (!response->ok()) return std::unexpected(refused(static_cast<std::uint16_t>(response->status)));
  return decode_reply<T>(*response);
}

// `refused` turns a status into an error, which lets a caller choose between the general API error
// and one that names the project.
template <class T, class Refused>
std::expected<T, ModpackError> get_record(http::Client& client, const CurseForgeApi& api, std::string url,
                                          Refused refused) {
  http::Request request;
  request.url = std::move(url);
  return judge_reply<T>(send_with_key(client, api, std::move(request)), refused);
}

std::string file_url(const CurseForgeApi& api, std::uint64_t project_id, std::uint64_t file_id) {
  return api.base() + "/mods/" + std::to_string(project_id) + "/files/" + std::to_string(file_id);
}

// The id is captured by value, so the returned function stays valid after this call ends.
auto refused_for(std::uint64_t project_id) {
  return [project_id](std::uint16_t status) { return ModpackError::curseforge_refused(project_id, status); };
}

void add_filters(QueryPairs& pairs, const std::optional<std::string>& game_version,
                 const std::optional<std::string>& loader) {
  if (game_version) pairs.emplace_back("gameVersion", *game_version);
  if (!loader) return;
  // An unknown loader adds no filter and raises no error, so the results then cover all loaders;
  // "fabric" adds modLoaderType=4.
  if (auto type = curseforge_loader_type(*loader)) pairs.emplace_back("modLoaderType", std::to_string(*type));
}

std::string mods_body(const std::vector<std::uint64_t>& ids) {
  std::string list;
  // The comma goes before each id but the first: 12 and 7 give {"modIds":[12,7]}. Digits need no
  // JSON escaping, so plain concatenation is enough.
  for (std::uint64_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
  return "{\"modIds\":[" + list + "]}";
}

}  // namespace

CurseForgeApi curseforge_api(const services::Services& services) {
  return CurseForgeApi{services.curseforge_api, services.curseforge_api_key};
}

std::string CurseForgeApi::base() const { return origin + "/v1"; }

std::optional<std::uint32_t> curseforge_class_id(std::string_view project_type) {
  if (project_type == "mod") return 6;
  if (project_type == "modpack") return 4471;
  if (project_type == "resourcepack") return 12;
  return std::nullopt;
}

std::optional<std::uint32_t> curseforge_loader_type(std::string_view loader) {
  if (loader == "forge") return 1;
  if (loader == "fabric") return 4;
  if (loader == "quilt") return 5;
  if (loader == "neoforge") return 6;
  return std::nullopt;
}

std::expected<std::vector<ModpackSearchResult>, ModpackError> search_curseforge(
    const CurseForgeApi& api, std::string_view query, std::string_view project_type,
    const std::optional<std::string>& game_version, const std::optional<std::string>& loader) {
  const auto class_id = curseforge_class_id(project_type);
  if (!class_id) return std::unexpected(ModpackError::unsupported_content_type(std::string(project_type)));
  QueryPairs pairs{{"gameId", "432"},
                   {"classId", std::to_string(*class_id)},
                   {"pageSize", "20"},
                   {"sortField", "2"},
                   {"sortOrder", "desc"}};
  if (!query.empty()) pairs.emplace_back("searchFilter", std::string(query));
  add_filters(pairs, game_version, project_type == "mod" ? loader : std::nullopt);
  http::Client client;
  auto reply = get_record<CurseForgeSearchResponse>(
      client, api, url_with_query(api.base() + "/mods/search", pairs), ModpackError::curseforge_error);
  if (!reply) return std::unexpected(reply.error());
  std::vector<ModpackSearchResult> results;
  results.reserve(reply->data.size());
  // The hits keep the order of the reply.
  std::transform(reply->data.begin(), reply->data.end(), std::back_inserter(results),
                 curseforge_hit_to_result);
  return results;
}

std::expected<CurseForgeFileData, ModpackError> fetch_curseforge_latest_file(
    http::Client& client, const CurseForgeApi& api, std::uint64_t mod_id,
    const std::optional<std::string>& game_version, const std::optional<std::string>& loader) {
  // One file is enough, as only the first is used. No sort order is sent, so which file counts as
  // the latest rests on the order in which the API lists them.
  QueryPairs pairs{{"pageSize", "1"}};
  add_filters(pairs, game_version, loader);
  const std::string url = api.base() + "/mods/" + std::to_string(mod_id) + "/files";
  auto reply = get_record<CurseForgeFilesListResponse>(client, api, url_with_query(url, pairs),
                                                       ModpackError::curseforge_error);
  if (!reply) return std::unexpected(reply.error());
  // Taking the front of an empty vector is undefined, so this test must stay ahead of it.
  if (reply->data.empty()) return std::unexpected(ModpackError::no_version());
  return std::move(reply->data.front());
}

std::expected<CurseForgeFileData, ModpackError> fetch_curseforge_file(http::Client& client,
                                                                      const CurseForgeApi& api,
                                                                      std::uint64_t project_id,
                                                                      std::uint64_t file_id) {
  auto reply = get_record<CurseForgeFileResponse>(client, api, file_url(api, project_id, file_id),
                                                  refused_for(project_id));
  if (!reply) return std::unexpected(reply.error());
  return std::move(reply->data);
}

CurseForgeFiles fetch_curseforge_files(http::TransferPool& pool, const CurseForgeApi& api,
                                       const std::vector<CurseForgeFileRef>& refs) {
  CurseForgeFiles out;
  if (refs.empty()) return out;
  if (api.key.empty()) {
    out.stop = ModpackError::missing_api_key();
    return out;
  }
  std::vector<std::future<std::expected<http::Response, http::Error>>> replies;
  replies.reserve(refs.size());
  // All the requests are handed to the pool before the first answer is awaited, so they can
  // overlap. `replies[i]` belongs to `refs[i]`, which the loop below relies on.
  for (const CurseForgeFileRef& ref : refs)
    replies.push_back(pool.fetch(
        http::Request{"GET", file_url(api, ref.project_id, ref.file_id), {{"x-api-key", api.key}}, {}}));
  for (std::size_t i = 0; i < refs.size(); ++i) {
    // Waits for this answer, and may be called once per future. Reading in index order makes the
    // result independent of which request finishes first: if the third of five fails, the first
    // two files are returned with that error, even when the last two have already arrived.
    auto sent = replies[i].get();
    // A transport error is recast as the reply type of single requests, so that both kinds of
    // failure are judged in one place.
    const Reply response =
        sent ? Reply(std::move(*sent)) : std::unexpected(ModpackError::network(sent.error().text()));
    auto file = judge_reply<CurseForgeFileResponse>(response, refused_for(refs[i].project_id));
    if (!file) {
      out.stop = std::move(file.error());
      break;
    }
    // `files[i]` answers `refs[i]`, and after a failure the size of `files` is the index of the
    // ref that failed.
    out.files.push_back(std::move(file->data));
  }
  return out;
}

std::map<std::uint64_t, CurseForgeModInfo> fetch_curseforge_mods(http::Client& client,
                                                                 const CurseForgeApi& api,
                                                                 const std::vector<std::uint64_t>& ids) {
  std::map<std::uint64_t, CurseForgeModInfo> infos;
  if (ids.empty()) return infos;
  http::Request request{"POST", api.base() + "/mods", {{"Content-Type", "application/json"}}, mods_body(ids)};
  auto response = send_with_key(client, api, std::move(request));
  // The first test covers an empty key as well as a failed send; the caller sees an empty map in
  // both cases.
  if (!response || !response->ok()) return infos;
  auto reply = decode_reply<CurseForgeModsResponse>(*response);
  if (!reply) return infos;
  // An id the reply leaves out has no entry, so callers must look ids up and be ready to find
  // nothing.
  for (CurseForgeModInfo& info : reply->data) infos.insert_or_assign(info.id, std::move(info));
  return infos;
}

ModpackSearchResult curseforge_hit_to_result(const CurseForgeSearchHit& hit) {
  ModpackSearchResult result;
  result.project_id = std::to_string(hit.id);
  result.title = hit.name;
  result.description = hit.summary;
  if (hit.logo) result.icon_url = hit.logo->url;
  // Only the first listed author is kept; the fixed name also avoids reading the front of an empty
  // list.
  result.author = hit.authors.empty() ? "CurseForge" : hit.authors.front().name;
  result.downloads = hit.download_count;
  return result;
}

std::optional<std::uint64_t> parse_curseforge_id(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // Tested after the sign is removed, so a lone "+" is refused too. A second sign, as in "++5",
  // fails the digit test below.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before it can happen, as an unsigned value would wrap silently. With
    // value 1844674407370955161, digit 5 gives a limit of 1844674407370955161 and passes, reaching
    // exactly 2^64 - 1; digit 6 lowers the limit to 1844674407370955160 and is refused.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string browser_url(std::string_view url) {
  constexpr std::string_view escaped = " \"'<>{}`";
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    // `char` may be signed, in which case bytes from 0x80 up would be negative and be taken for
    // control bytes; the cast makes both range tests mean the same on every platform.
    const auto byte = static_cast<unsigned char>(c);
    // "%" is left alone, so an address that is already encoded is not encoded twice: "a%20b" stays
    // as it is, while "a b" becomes "a%20b".
    if (byte < 0x20 || byte >= 0x7F || escaped.find(c) != std::string_view::npos)
      http::append_escaped(out, byte);
    else
      out += c;
  }
  return out;
}

}  // namespace velmora::modpacks
