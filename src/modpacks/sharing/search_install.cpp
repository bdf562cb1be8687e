/*
 * Turns a search query into a list of shared modpacks, and a chosen one into a new folder with a
 * record for it. The search sends one request and maps each repository hit to a result. The
 * install fetches the latest release, downloads its archive, makes the folder, unpacks into it and
 * saves the release's manifest there, and only then fills the record. Everything that needs the
 * network comes before the folder is made, and the folder is kept only by the last step, so each
 * earlier return gives it up.
 */
#include "modpacks/sharing/search_install.h"

#include "modpacks/sharing/client.h"
#include "modpacks/sharing/download.h"
#include "modpacks/sharing/manifest.h"
#include "modpacks/store/folders.h"
#include "modpacks/store/store.h"
#include "platform/fs/safe_path.h"
#include "platform/http/url.h"

namespace velmora::modpacks::sharing {

const json::Table<VelmoraSearchResult>& json_table(json::For<VelmoraSearchResult>) {
  using R = VelmoraSearchResult;
  static const json::Table<R> table("VelmoraSearchResult", {
                                                               json::field("project_id", &R::project_id),
                                                               json::field("title", &R::title),
                                                               json::field("description", &R::description),
                                                               json::field("icon_url", &R::icon_url),
                                                               json::field("author", &R::author),
                                                               json::field("downloads", &R::downloads),
                                                           });
  return table;
}

std::string search_text(std::string_view query) {
  const std::string topic = "topic:" + std::string(modpack_topic);
  // Trimming only decides whether the query is blank; the text sent keeps its own spaces. The
  // query "sky" gives "topic:velmora-launcher-modpack sky in:name,description".
  if (trim_unicode(query).empty()) return topic;
  return topic + " " + std::string(query) + " in:name,description";
}

std::vector<VelmoraSearchResult> search_items_to_results(const std::vector<GitHubSearchRepoItem>& items) {
  std::vector<VelmoraSearchResult> results;
  results.reserve(items.size());
  for (const GitHubSearchRepoItem& item : items) {
    // The values are matched by position to the fields of VelmoraSearchResult. Several neighbours
    // are strings, so reordering that struct would still compile and silently swap them.
    results.push_back({item.full_name, item.name, item.description.value_or(""), item.owner.avatar_url,
                       item.owner.login, item.stargazers_count});
  }
  return results;
}

Result<std::vector<VelmoraSearchResult>> search_velmora_modpacks(const services::Services& services,
                                                                 std::string_view query) {
  GitHubClient client = GitHubClient::public_api(services);
  // form_body encodes the search text, whose spaces and colons could not stand raw in the address.
  const std::string url = services.github_api + "/search/repositories?" +
                          http::form_body({{"q", search_text(query)}, {"per_page", "20"}});
  auto response = client.send({"GET", url, {}, {}});
  if (!response) return std::unexpected(response.error());
  // The status is checked before the body is read, since an error answer does not have the shape
  // of a search reply and would be reported as unreadable instead of as the service's error.
  if (!response->ok()) return std::unexpected(api_error_from_response(*response));
  auto reply = read_reply<GitHubSearchResponse>(*response);
  if (!reply) return std::unexpected(reply.error());
  return search_items_to_results(reply->items);
}

Result<std::vector<ModpackContentItem>> unpack_velmora_archive(const VelmoraArchive& archive,
                                                               const modpacks::ModpackFolder& folder) {
  std::vector<ModpackContentItem> items;
  for (const VelmoraManifestEntry& entry : archive.manifest().entries) {
    // A path failing either check is passed over without an error, so one such entry does not stop
    // the rest of the modpack from being installed.
    if (fs::is_safe_relative(entry.path) && !modpacks::is_unfinished_mark_path(entry.path)) {
      auto target = folder.place_file(entry.path);  // its folder is made even when the archive lacks it
      if (!target) return std::unexpected(VelmoraError::disk(target.error()));
      if (archive.has_file(entry.path)) {
        if (auto written = archive.extract(entry.path, target->path); !written)
          return std::unexpected(written.error());
      }
    }
    // This stands outside the path check, so an entry whose file was passed over or is missing
    // from the archive still gives its item.
    if (entry.kind == "item") items.push_back(item_from_manifest_entry(entry));
  }
  return items;
}

Result<InstalledModpack> install_velmora_modpack(const services::Services& services,
                                                 modpacks::UnfinishedModpacks& unfinished,
                                                 const InstallRequest& request) {
  auto release = fetch_latest_release(services, request.project_id);
  if (!release) return std::unexpected(release.error());
  const std::filesystem::path modpacks_root = modpacks::modpacks_dir(unfinished.data_dir());
  std::error_code error;
  // The archive is downloaded into this folder, so it must exist first, even before the very first
  // modpack. A folder that is already there is no error.
  std::filesystem::create_directories(modpacks_root, error);
  if (error) return std::unexpected(VelmoraError::disk(error));
  auto downloaded = download_modpack_archive(services, *release, modpacks_root);
  if (!downloaded) return std::unexpected(downloaded.error());

  auto made = unfinished.make_folder(modpacks::new_id());
  if (!made) return std::unexpected(VelmoraError::disk(made.error()));
  // Lengths are checked against the real folder before the first file is written, so a path that
  // cannot fit fails the install up front and not halfway through unpacking.
  if (auto fits = downloaded->archive.check_path_lengths(made->mods_dir()); !fits)
    return std::unexpected(fits.error());
  auto items = unpack_velmora_archive(downloaded->archive, made->folder());
  if (!items) return std::unexpected(items.error());
  // The saved manifest is the baseline for later updates: its digests tell files still as
  // installed from files the user has changed.
  if (auto written = write_local_manifest(made->folder().path(), downloaded->archive.manifest()); !written)
    return std::unexpected(written.error());

  const ReleaseSummary summary = read_summary(*release);
  InstalledModpack record;
  record.id = made->id();
  record.modrinth_project_id = request.project_id;
  record.title = request.title;
  record.icon_url = request.icon_url;
  record.version_number = release->tag_name;
  // The summary comes from the release's body and may be wholly absent, so game version and loader
  // fall back to a placeholder text while loader_version simply stays absent.
  record.game_version = summary.game_version.value_or("inconnue");
  record.loader = summary.loader.value_or("inconnu");
  record.loader_version = summary.loader_version;
  record.mods_dir = made->mods_dir().string();
  record.source = "velmora";
  record.items = std::move(*items);
  record.velmora_repo = request.project_id;
  // The next update compares this tag with the latest release's and does nothing while they are
  // equal.
  record.velmora_release_tag = release->tag_name;
  record.velmora_is_publisher = false;
  // This must stay after the last step that can fail: a return before it leaves the folder unkept,
  // and it is removed.
  made->keep();
  return record;
}

}  // namespace velmora::modpacks::sharing
