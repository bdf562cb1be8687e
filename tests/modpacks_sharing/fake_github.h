// A small stateful code-hosting service for the shared-modpack tests: an API
// server, an uploads server and a download server, each its own origin, with
// repositories, their releases and the assets' bytes. Tests read the
// recorded requests of each server.
#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/services.h"
#include "support/fake_server.h"

namespace velmora::test {

// Handlers look releases up when a request arrives, so an answer reflects uploads and removals
// made since the route was set. They capture `this`, so the object must outlive the requests it
// serves.
class FakeGitHub {
 public:
  struct Asset {
    // Part of both the download path and the removal address, so assets that share a name stay
    // apart.
    std::uint64_t id;
    std::string name;
    std::string bytes;     // their length is the size the release announces
    bool endless = false;  // the download sends `bytes` again and again, without end
  };
  struct Release {
    // Identifies the release within its repository: `release_number` and the download path both
    // rely on it.
    std::string tag;
    std::optional<std::string> body;
    std::vector<Asset> assets;
  };

  services::Services services() const {
    // Addresses other than these three keep their defaults.
    services::Services out = services::Services::defaults();
    out.github_api = api.url();
    out.github_uploads = uploads.url();
    out.github_web = downloads.url();
    return out;
  }

  // Adds a release (the latest from now on) and serves its latest-release answer.
  void add_release(const std::string& full_name, Release release) {
    std::lock_guard guard(mutex_);
    // Runs before the release is moved into the list below. Each route holds its own copy of the
    // bytes and does not need the stored release.
    for (const Asset& asset : release.assets) {
      downloads.on("GET", download_path(full_name, release.tag, asset),
                   [bytes = asset.bytes, endless = asset.endless](const RecordedRequest&) {
                     Reply reply{200, bytes, "application/octet-stream"};
                     reply.endless = endless;
                     return reply;
                   });
    }
    releases_[full_name].push_back(std::move(release));
    serve_latest(full_name);
  }

  std::string release_json(const std::string& full_name, const Release& release) const {
    nlohmann::json assets = nlohmann::json::array();
    for (const Asset& asset : release.assets) {
      assets.push_back(
          {{"id", asset.id},
           {"name", asset.name},
           {"size", asset.bytes.size()},
           {"browser_download_url", downloads.url() + download_path(full_name, release.tag, asset)}});
    }
    // The upload address ends in a URI template, as GitHub's does, while the route in
    // `serve_release` is registered without it, so a client must drop the braces before posting.
    // For the second release of "o/p" the path is "/repos/o/p/releases/2/assets" followed by the
    // template.
    nlohmann::json out = {
        {"tag_name", release.tag},
        {"upload_url", uploads.url() + "/repos/" + full_name + "/releases/" +
                           std::to_string(release_number(full_name, release)) + "/assets{?name,label}"},
        {"assets", assets}};
    out["body"] = release.body ? nlohmann::json(*release.body) : nlohmann::json(nullptr);
    return out.dump();
  }

  // Plays the service for publishing by `login` into `full_name`: the user,
  // repository creation (422 once it exists), lookup, README, topics, release
  // creation (422 for a known tag), release by tag, asset removal and upload.
  // Uploaded archives become assets that install and update download.
  void serve_publishing(const std::string& login, const std::string& full_name,
                        bool repository_exists = false) {
    // Held only while the routes are set up. The handlers take the lock themselves when a request
    // comes, after this call has let it go.
    std::lock_guard guard(mutex_);
    repository_exists_ = repository_exists;
    const std::string repo = "/repos/" + full_name;
    api.get("/user", Reply{200, "{\"login\":\"" + login + "\",\"id\":1}"});
    api.on("POST", "/user/repos", [this](const RecordedRequest&) {
      std::lock_guard guard(mutex_);
      if (repository_exists_) return Reply{422, R"({"message":"Repository creation failed."})"};
      // Later lookups now answer 200, and a second creation gets 422.
      repository_exists_ = true;
      return Reply{201, "{}"};
    });
    api.on("GET", repo, [this](const RecordedRequest&) {
      std::lock_guard guard(mutex_);
      return repository_exists_ ? Reply{200, "{}"} : Reply{404, R"({"message":"Not Found"})"};
    });
    api.on("PUT", repo + "/contents/README.md", [](const RecordedRequest&) { return Reply{201, "{}"}; });
    api.on("PUT", repo + "/topics", [](const RecordedRequest&) { return Reply{200, "{}"}; });
    api.on("POST", repo + "/releases", [this, full_name](const RecordedRequest& request) {
      const auto body = nlohmann::json::parse(request.body);
      std::lock_guard guard(mutex_);
      auto& list = releases_[full_name];
      const std::string tag = body.at("tag_name");
      for (const Release& release : list)
        if (release.tag == tag) return Reply{422, R"({"message":"Validation Failed"})"};
      // A new release starts without assets; they arrive through its upload address.
      list.push_back({tag, body.at("body").get<std::string>(), {}});
      // The position stays valid because releases are only ever appended. This is the sole call,
      // so releases given to `add_release` get no tag lookup or upload address.
      serve_release(full_name, list.size() - 1);
      serve_latest(full_name);
      return Reply{201, release_json(full_name, list.back())};
    });
  }

  // Returns a copy, so a test can inspect it while the servers go on changing the original. An
  // unknown name gives an empty list.
  std::vector<Release> releases(const std::string& full_name) {
    std::lock_guard guard(mutex_);
    return releases_[full_name];
  }

  FakeServer api;
  FakeServer uploads;
  FakeServer downloads;

  // Where the download server serves an asset of a release.
  static std::string download_path(const std::string& full_name, const std::string& tag, const Asset& asset) {
    return "/" + full_name + "/releases/download/" + tag + "/" + std::to_string(asset.id) + "/" + asset.name;
  }

 private:
  // Counts from 1 in order of addition. With "t1" and "t2" stored, "t2" gives 2 and an unlisted
  // "t3" gives 3, the number it would get if added next. Takes no lock, because handlers call it
  // with `mutex_` held.
  std::size_t release_number(const std::string& full_name, const Release& release) const {
    auto found = releases_.find(full_name);
    if (found == releases_.end()) return 1;
    for (std::size_t i = 0; i < found->second.size(); ++i)
      if (found->second[i].tag == release.tag) return i + 1;
    return found->second.size() + 1;
  }

  // Both callers add a release first, so `back()` has an element to return. They also hold
  // `mutex_`, which is not recursive, so this must not lock it outside the handler.
  void serve_latest(const std::string& full_name) {
    api.on("GET", "/repos/" + full_name + "/releases/latest", [this, full_name](const RecordedRequest&) {
      std::lock_guard guard(mutex_);
      return Reply{200, release_json(full_name, releases_.at(full_name).back())};
    });
  }

  // The release's tag lookup, and its upload and asset removal addresses.
  void serve_release(const std::string& full_name, std::size_t index) {
    const std::string tag = releases_[full_name][index].tag;
    api.on("GET", "/repos/" + full_name + "/releases/tags/" + tag,
           [this, full_name, index](const RecordedRequest&) {
             std::lock_guard guard(mutex_);
             return Reply{200, release_json(full_name, releases_.at(full_name).at(index))};
           });
    // `index + 1` must agree with `release_number`, which puts the same number in the announced
    // upload address.
    uploads.on("POST", "/repos/" + full_name + "/releases/" + std::to_string(index + 1) + "/assets",
               [this, full_name, index](const RecordedRequest& request) {
                 std::lock_guard guard(mutex_);
                 Release& release = releases_.at(full_name).at(index);
                 // Uploads are numbered 100, 101 and so on, and stored as "modpack.zip" whatever
                 // name the request gives.
                 Asset asset{next_asset_id_++, "modpack.zip", request.body};
                 // The download and removal routes are built before `asset` is moved into the
                 // list, which would empty its name and bytes. The download keeps its own copy, so
                 // it still answers after the asset has been removed from the release.
                 downloads.on("GET", download_path(full_name, release.tag, asset),
                              [bytes = asset.bytes](const RecordedRequest&) {
                                return Reply{200, bytes, "application/zip"};
                              });
                 api.on("DELETE", "/repos/" + full_name + "/releases/assets/" + std::to_string(asset.id),
                        [this, full_name, index, id = asset.id](const RecordedRequest&) {
                          std::lock_guard guard(mutex_);
                          // Matches by id, since earlier removals shift positions. Removing an
                          // asset that is already gone changes nothing and still answers 204.
                          std::erase_if(releases_.at(full_name).at(index).assets,
                                        [&](const Asset& a) { return a.id == id; });
                          return Reply{204, ""};
                        });
                 release.assets.push_back(std::move(asset));
                 return Reply{201, "{}"};
               });
  }

  std::mutex mutex_;
  std::map<std::string, std::vector<Release>> releases_;
  bool repository_exists_ = false;
  std::uint64_t next_asset_id_ = 100;
};

}  // namespace velmora::test
