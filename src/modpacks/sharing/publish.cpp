#include "modpacks/sharing/publish.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <map>
#include <set>

#include "modpacks/sharing/archive.h"
#include "modpacks/sharing/client.h"
#include "modpacks/sharing/manifest.h"
#include "modpacks/sharing/search_install.h"
#include "modpacks/store/folders.h"
#include "modpacks/store/store.h"
#include "platform/fs/beneath.h"
#include "platform/fs/safe_path.h"
#include "platform/fs/scratch_file.h"
#include "platform/fs/tree_visit.h"
#include "platform/http/url.h"
#include "platform/text/ascii.h"
#include "platform/text/utf8.h"
#include "platform/zip/writer.h"

namespace velmora::modpacks::sharing {

std::string slugify(std::string_view title) {
  std::string out;
  std::size_t index = 0;
  while (index < title.size()) {
    const unsigned char c = static_cast<unsigned char>(title[index]);
    // A whole UTF-8 sequence is one character outside ASCII: one "-".
    index += c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (c < 0x80 && std::isalnum(c))
      out.push_back(text::ascii_lower(static_cast<char>(c)));
    else if (out.empty() || out.back() != '-')
      out.push_back('-');
  }
  const std::size_t first = out.find_first_not_of('-');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of('-') - first + 1);
}

std::string short_id(std::string_view id) {
  std::string out;
  for (unsigned char c : id) {
    if (out.size() == 8) break;
    if (c < 0x80 && std::isalnum(c)) out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string next_release_tag(std::string_view game_version, const std::optional<std::string>& previous) {
  std::uint32_t n = 1;
  const std::string prefix = std::string(game_version) + "-";
  if (previous && previous->starts_with(prefix)) {
    std::string_view rest = std::string_view(*previous).substr(prefix.size());
    if (rest.starts_with('+')) rest.remove_prefix(1);
    std::uint32_t value = 0;
    const bool digits =
        !rest.empty() && std::ranges::all_of(rest, [](unsigned char c) { return std::isdigit(c); });
    if (digits) {
      auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
      // The number after 4294967295 does not fit: the count wraps to 0.
      if (error == std::errc() && end == rest.data() + rest.size()) n = value + 1;
    }
  }
  return prefix + std::to_string(n);
}

namespace {

// The game's output copies as the launch names them beside the game (a
// modpack's module sits below the launch, so the names are spelled here too).
bool is_game_output_file(std::string_view name) {
  return name == local_manifest_name || name == "java-stdout.log" || name == "java-stderr.log" ||
         (name.starts_with("hs_err_pid") && name.ends_with(".log"));
}

std::string_view last_step(std::string_view relative) { return relative.substr(relative.rfind('/') + 1); }

}  // namespace

// The game's own output folders, at the root only: a "logs" deeper down is a mod's.
bool is_left_out_folder(std::string_view relative) {
  return relative == "logs" || relative == "crash-reports";
}

// A "manifest.json" of the folder's own at the root would take the
// manifest's name; the game's output copies go wherever they are.
bool is_left_out_file(std::string_view relative) {
  return relative == archive_manifest_name || is_game_output_file(last_step(relative));
}

namespace {

using Visited = std::expected<void, std::error_code>;

// Follows the walk of the modpack folder down by name and keeps the files
// packed. Only the way to the folder being walked is held, never a path per
// folder, and a name too long for the archive ends the walk as it is met.
class FileCollector {
 public:
  fs::TreeVisit visit() {
    return {
        [this](const fs::Fd&, const std::string& name, const struct stat& info) { return file(name, info); },
        [this](const fs::Fd&, const std::string&) { return left(); },
        [this](const fs::Fd&, const std::string& name) { return entered(name); }};
  }

  // The files in the walk's order, each name once; or the refusal that ended the walk.
  Result<std::vector<ArchiveFile>> result(const Visited& walked) && {
    if (refusal_) return std::unexpected(std::move(*refusal_));
    if (!walked) return std::unexpected(VelmoraError::disk(walked.error()));
    // Paths compare step by step: the order of a walk by names in byte order.
    std::ranges::sort(files_, {}, &ArchiveFile::relative);
    std::vector<ArchiveFile> packed;
    std::set<std::string> names;
    for (ArchiveFile& file : files_)
      if (names.insert(file.name).second) packed.push_back(std::move(file));
    return packed;
  }

 private:
  bool entered(const std::string& name) {
    if (is_left_out_folder(at_ + name)) return false;
    ends_.push_back(at_.size());
    at_ += name + "/";
    return true;
  }

  Visited left() {
    at_.resize(ends_.back());
    ends_.pop_back();
    return {};
  }

  Visited file(const std::string& name, const struct stat& info) {
    // Links are never followed, nor pipes and devices read.
    if (!S_ISREG(info.st_mode)) return {};
    std::string relative = at_ + name;
    if (is_left_out_file(relative)) return {};
    // The manifest's text: what is no UTF-8 as U+FFFD, "/" for "\".
    std::string archive_name = text::to_valid_utf8(relative);
    std::ranges::replace(archive_name, '\\', '/');
    if (archive_name.size() >= fs::max_path_bytes) {
      refusal_ = VelmoraError::name_too_long(std::move(archive_name));
      return std::unexpected(fs::system_error(ENAMETOOLONG));
    }
    files_.push_back(
        {std::move(archive_name), std::move(relative), static_cast<std::uint64_t>(info.st_size)});
    return {};
  }

  std::string at_;                 // the way to the folder walked, "/" after each step
  std::vector<std::size_t> ends_;  // where `at_` ended before each step
  std::vector<ArchiveFile> files_;
  std::optional<VelmoraError> refusal_;
};

}  // namespace

Result<std::vector<ArchiveFile>> collect_modpack_files(const fs::Fd& folder) {
  FileCollector collector;
  const Visited walked = fs::visit_tree(folder, collector.visit());
  return std::move(collector).result(walked);
}

namespace {

// The manifest of the packed files: an item's entry for a file an item of
// the record names, an override's for every other.
VelmoraManifest manifest_of(const InstalledModpack& record, const std::vector<ArchiveFile>& files,
                            const std::vector<std::string>& digests) {
  std::map<std::string, const ModpackContentItem*> items_by_path;
  for (const ModpackContentItem& item : record.items)
    items_by_path[modpacks::item_relative_path(item)] = &item;
  VelmoraManifest manifest;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i].name;
    VelmoraManifestEntry entry{path, digests[i], "override"};
    if (auto found = items_by_path.find(path); found != items_by_path.end()) {
      const ModpackContentItem& item = *found->second;
      entry = {path,          digests[i],        "item",
               item.id,       item.title,        item.description,
               item.icon_url, item.project_type, item.version_number};
    }
    manifest.entries.push_back(std::move(entry));
  }
  return manifest;
}

http::Request json_request(std::string method, std::string url, const json::Value& body) {
  return {std::move(method), std::move(url), {{"Content-Type", "application/json"}}, json::compact(body)};
}

// Sends a request whose answer is ignored, status and failure alike.
void send_ignored(GitHubClient& client, http::Request request) { (void)client.send(std::move(request)); }

Result<http::Response> expect_ok(Result<http::Response> response) {
  if (!response) return std::unexpected(response.error());
  if (!response->ok()) return std::unexpected(api_error_from_response(*response));
  return response;
}

// Makes the repository, or takes over the one of that name, and gives its full name.
Result<std::string> make_repository(GitHubClient& client, const services::Services& services,
                                    const InstalledModpack& record) {
  auto user_reply = expect_ok(client.send({"GET", services.github_api + "/user", {}, {}}));
  if (!user_reply) return std::unexpected(user_reply.error());
  auto user = read_reply<GitHubUser>(*user_reply);
  if (!user) return std::unexpected(user.error());
  const std::string name = "velmora-modpack-" + slugify(record.title) + "-" + short_id(record.id);
  const std::string full_name = user->login + "/" + name;
  if (!is_repository_full_name(full_name))
    return std::unexpected(VelmoraError::network(http::decode_error().text()));
  const std::string repo_url = services.github_api + "/repos/" + full_name;

  json::Value creation = json::Value::object();
  creation["name"] = name;
  creation["description"] =
      record.title + " — " + record.loader + " " + record.game_version + " (publié via Velmora Launcher)";
  creation["private"] = false;
  creation["auto_init"] = true;
  auto created = client.send(json_request("POST", services.github_api + "/user/repos", creation));
  if (!created) return std::unexpected(created.error());
  if (created->status == 422) {
    if (auto found = expect_ok(client.send({"GET", repo_url, {}, {}})); !found)
      return std::unexpected(found.error());
    json::Value readme = json::Value::object();
    readme["message"] = "Initialisation (Velmora Launcher)";
    readme["content"] = "IyBNb2RwYWNrIFZlbG1vcmEK";
    send_ignored(client, json_request("PUT", repo_url + "/contents/README.md", readme));
  } else if (!created->ok()) {
    return std::unexpected(api_error_from_response(*created));
  }
  json::Value topics = json::Value::object();
  topics["names"] = json::Value::array({std::string(modpack_topic)});
  http::Request topics_request = json_request("PUT", repo_url + "/topics", topics);
  topics_request.headers.push_back({"Accept", std::string(github_accept)});
  send_ignored(client, std::move(topics_request));
  return full_name;
}

Result<GitHubRelease> make_release(GitHubClient& client, const services::Services& services,
                                   const std::string& full_name, const InstalledModpack& record,
                                   const std::string& tag) {
  const std::string releases_url = services.github_api + "/repos/" + full_name + "/releases";
  const ReleaseSummary summary{record.game_version, record.loader, record.loader_version,
                               record.items.size()};
  json::Value body = json::Value::object();
  body["tag_name"] = tag;
  body["name"] = record.title + " (" + tag + ")";
  body["body"] = summary_text(summary);
  auto created = client.send(json_request("POST", releases_url, body));
  if (!created) return std::unexpected(created.error());
  if (created->ok()) return read_reply<GitHubRelease>(*created);
  if (created->status != 422) return std::unexpected(api_error_from_response(*created));
  auto existing =
      expect_ok(client.send({"GET", releases_url + "/tags/" + http::encode_component(tag), {}, {}}));
  if (!existing) return std::unexpected(existing.error());
  return read_reply<GitHubRelease>(*existing);
}

Result<void> upload_archive(GitHubClient& client, const GitHubRelease& release,
                            const std::filesystem::path& archive) {
  const std::string url = release.upload_url.substr(0, release.upload_url.find('{')) + "?name=modpack.zip";
  // Read from the file as it is sent: the archive can be far larger than memory allows.
  auto body = http::FileBody::open(archive);
  if (!body) return std::unexpected(VelmoraError::disk(body.error()));
  http::Request request{"POST", url, {{"Content-Type", "application/zip"}}, {}};
  request.body_file = std::move(*body);
  auto uploaded = expect_ok(client.send(request));
  if (!uploaded) return std::unexpected(uploaded.error());
  return {};
}

// The record's own folder; any other is refused as the launch refuses it.
Result<modpacks::ModpackFolder> open_record_folder(const std::filesystem::path& data_dir,
                                                   const InstalledModpack& record) {
  auto folder = modpacks::ModpackFolder::open(record.mods_dir, data_dir);
  if (!folder) return std::unexpected(VelmoraError::disk(folder.error().detail(record.mods_dir, data_dir)));
  return std::move(*folder);
}

}  // namespace

void Publication::apply_to(InstalledModpack& record) const {
  record.modrinth_project_id = repository;
  record.velmora_repo = repository;
  record.velmora_release_tag = release_tag;
  record.velmora_is_publisher = true;
  record.source = "velmora";
}

Result<Publication> publish_to_github(const services::Services& services,
                                      const std::filesystem::path& data_dir, const InstalledModpack& record,
                                      std::string_view token, const PublishOptions& options) {
  if (trim_unicode(token).empty()) return std::unexpected(VelmoraError::missing_token());
  auto client = GitHubClient::authenticated(services, token);
  if (!client) return std::unexpected(client.error());
  auto own = open_record_folder(data_dir, record);
  if (!own) return std::unexpected(own.error());
  // The walk and every file read start from the folder opened there.
  auto folder = fs::open_folder(own->path());
  if (!folder) return std::unexpected(VelmoraError::disk(folder.error()));
  auto listed = collect_modpack_files(*folder);
  if (!listed) return std::unexpected(listed.error());
  const std::vector<ArchiveFile> files = std::move(*listed);

  std::string full_name;
  if (record.velmora_repo) {
    if (!is_repository_full_name(*record.velmora_repo)) return std::unexpected(VelmoraError::not_found());
    full_name = *record.velmora_repo;
  } else {
    auto made = make_repository(*client, services, record);
    if (!made) return std::unexpected(made.error());
    full_name = std::move(*made);
  }
  const std::string tag = next_release_tag(record.game_version, record.velmora_release_tag);

  // The archive is written in the modpacks folder, never inside what is packed.
  fs::ScratchFile archive(modpacks::modpacks_dir(data_dir) / archive_asset_name);
  VelmoraManifest manifest;
  const auto make_manifest = [&](const std::vector<std::string>& digests) {
    manifest = manifest_of(record, files, digests);
    return manifest_text(manifest);
  };
  const ArchiveWriting writing{options.threads != 0 ? options.threads : zip::all_cores_threads(),
                               std::time(nullptr)};
  if (auto written = write_velmora_archive(archive.path(), *folder, files, make_manifest, writing); !written)
    return std::unexpected(written.error());

  auto release = make_release(*client, services, full_name, record, tag);
  if (!release) return std::unexpected(release.error());
  if (const GitHubAsset* old = modpack_asset(*release))
    send_ignored(*client,
                 {"DELETE",
                  services.github_api + "/repos/" + full_name + "/releases/assets/" + std::to_string(old->id),
                  {},
                  {}});
  if (auto uploaded = upload_archive(*client, *release, archive.path()); !uploaded)
    return std::unexpected(uploaded.error());
  // Into the folder the files were read from, whatever its path leads to now.
  if (auto written = write_local_manifest(own->path(), manifest); !written)
    return std::unexpected(written.error());

  return Publication{full_name, tag};
}

}  // namespace velmora::modpacks::sharing
