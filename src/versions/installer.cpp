#include "versions/installer.h"

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "loaders/maven.h"
#include "platform/fs/files.h"
#include "platform/fs/safe_path.h"
#include "platform/http/transfer_pool.h"
#include "versions/natives.h"
#include "versions/present_files.h"
#include "versions/version_document.h"

namespace velmora::versions {

namespace fsys = std::filesystem;

namespace {

using Outcome = std::expected<void, VersionError>;
using Download = std::future<http::DownloadResult>;

VersionError from_download(const http::DownloadError& error) {
  if (error.side == http::DownloadError::Side::disk) return VersionError::disk(error.cause);
  return VersionError::network(error.cause);
}

// The coordinate's Maven path, or the name with ":" as folder separators.
std::string relative_library_path(const std::string& name) {
  if (auto path = loaders::maven_path(name)) return *path;
  std::string relative = name;
  std::replace(relative.begin(), relative.end(), ':', '/');
  return relative;
}

std::size_t hashing_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8); }

// One step of the library phase, in document order. Its transfer may already
// run while earlier steps are still awaited; its text is sent, and its
// outcome looked at, only once every earlier step has ended.
struct LibraryStep {
  enum class Kind { jar, natives } kind = Kind::jar;
  std::string text;
  std::optional<Download> download;    // none: the jar is already in place
  std::optional<VersionError> failed;  // a failure known before any transfer
  // A jar listed again with another digest is tested and fetched only at its
  // turn, once the earlier entry's file is in place.
  std::optional<std::pair<const ArtifactInfo*, fsys::path>> deferred;
  fsys::path natives_jar;              // where a natives jar lands before extraction
  std::vector<std::string> exclude;
};

LibraryStep make_step(LibraryStep::Kind kind, std::string text) {
  LibraryStep step;
  step.kind = kind;
  step.text = std::move(text);
  return step;
}

struct AssetStep {
  std::size_t position = 0;  // k
  std::optional<Download> download;
  std::optional<VersionError> failed;
};

class Installer {
 public:
  Installer(const Window& window, const Services& services, const fsys::path& game_dir, std::string id,
            const InstallOptions& options)
      : window_(window),
        services_(services),
        game_dir_(game_dir),
        id_(std::move(id)),
        options_(options),
        version_dir_(game_dir / "versions" / id_),
        natives_dir_(version_dir_ / "natives") {}

  ~Installer() {
    // Stop what still runs before removing what it may have written.
    if (pool_) {
      pool_->cancel_all();
      pool_.reset();
    }
    for (const fsys::path& jar : scratch_) {
      std::error_code ignored;
      fsys::remove(jar, ignored);
    }
  }

  std::expected<InstalledVersion, VersionError> run() {
    say("Récupération des infos de " + id_ + "...");
    auto manifest = fetch_manifest(services_);
    if (!manifest) return std::unexpected(manifest.error());
    auto entry = find_manifest_entry(std::move(*manifest), id_);
    // An id that is not one plain file name never becomes a folder.
    if (!entry || !fs::is_safe_component(id_)) return std::unexpected(VersionError::not_found(id_));
    auto document = fetch_document(entry->url);
    if (!document) return std::unexpected(document.error());

    pool_ = std::make_unique<http::TransferPool>(options_.parallel_transfers);
    InstalledVersion installed;
    installed.main_class = document->main_class;
    installed.assets_dir = game_dir_ / "assets";
    installed.asset_index_id = document->asset_index.id;
    installed.natives_dir = natives_dir_;
    installed.java_major = document->java_version ? document->java_version->major_version : 8;
    installed.game_arguments_template = document->minecraft_arguments;

    if (auto done = install_jars(*document, installed.classpath); !done) return std::unexpected(done.error());
    if (auto done = install_assets(document->asset_index); !done) return std::unexpected(done.error());
    say("Installation terminée.");
    return installed;
  }

 private:
  void say(const std::string& text) const { emit_progress(window_, text); }

  std::expected<VersionDetailRaw, VersionError> fetch_document(const std::string& url) const {
    http::Client client;
    auto response = client.get(url);
    if (!response) return std::unexpected(VersionError::network(response.error()));
    auto document = read_version_document(response->body);
    if (!document) return std::unexpected(VersionError::network(http::decode_error()));
    return std::move(*document);
  }

  // Starts one file transfer, its folder made first.
  std::optional<VersionError> start(std::optional<Download>& slot, std::string url, const fsys::path& target,
                                    std::optional<std::string> sha1) {
    std::error_code error;
    fsys::create_directories(target.parent_path(), error);
    if (error) return VersionError::disk(error);
    slot = pool_->download({std::move(url), target, std::move(sha1)});
    return std::nullopt;
  }

  static Outcome await(std::optional<Download>& download, const std::optional<VersionError>& failed) {
    if (failed) return std::unexpected(*failed);
    if (!download) return {};
    auto result = download->get();
    if (!result) return std::unexpected(from_download(result.error()));
    return {};
  }

  // The client jar, the libraries and the natives.
  Outcome install_jars(const VersionDetailRaw& document, std::vector<fsys::path>& classpath) {
    const bool natives_done = natives_already_extracted(natives_dir_);
    const fsys::path client_jar = version_dir_ / (id_ + ".jar");
    const fsys::path libraries = game_dir_ / "libraries";
    const std::size_t n = document.libraries.size();
    classpath.push_back(client_jar);

    LibraryStep client = make_step(LibraryStep::Kind::jar, "Téléchargement du client...");
    std::vector<LibraryStep> steps;
    std::vector<std::pair<const ArtifactInfo*, fsys::path>> jars{{&document.downloads.client, client_jar}};

    for (std::size_t i = 1; i <= n; ++i) {
      const LibraryEntry& library = document.libraries[i - 1];
      if (!rules_allow(library.rules, options_.target)) continue;
      const auto counter = std::to_string(i) + "/" + std::to_string(n) + "...";
      const ArtifactInfo* artifact =
          library.downloads && library.downloads->artifact ? &*library.downloads->artifact : nullptr;
      std::vector<std::string> exclude;
      if (library.extract && library.extract->exclude) exclude = *library.extract->exclude;

      if (library.name.find(":natives-") != std::string::npos) {
        if (!natives_done && artifact) steps.push_back(natives_step(*artifact, counter, exclude));
        continue;
      }
      if (artifact) {
        std::string relative = relative_library_path(library.name);
        // A path that would leave the libraries folder is passed over.
        if (auto jar = fs::join_inside(libraries, relative)) {
          steps.push_back(make_step(LibraryStep::Kind::jar, "Bibliothèque " + counter));
          jars.emplace_back(artifact, *jar);
          classpath.push_back(*jar);
        }
      }
      if (natives_done) continue;
      auto classifier = natives_classifier(library, options_.target);
      if (!classifier || !library.downloads || !library.downloads->classifiers) continue;
      auto found = library.downloads->classifiers->find(*classifier);
      if (found == library.downloads->classifiers->end()) continue;
      steps.push_back(natives_step(found->second, counter, exclude));
    }

    start_jars(client, steps, jars);

    say(client.text);
    if (auto done = await(client.download, client.failed); !done) return done;
    std::error_code error;
    fsys::create_directories(natives_dir_, error);
    if (error) return std::unexpected(VersionError::disk(error));
    for (LibraryStep& step : steps) {
      say(step.text);
      if (step.deferred) {
        const auto& [artifact, path] = *step.deferred;
        if (!files_in_place({{path, artifact->sha1}}, 1).front())
          step.failed = start(step.download, artifact->url, path, artifact->sha1);
      }
      if (auto done = await(step.download, step.failed); !done) return done;
      if (step.kind == LibraryStep::Kind::natives)
        if (auto done = extract(step); !done) return done;
    }
    if (!natives_done) {
      auto written = fs::write_file_atomic(natives_dir_ / natives_marker, "ok");
      if (!written) return std::unexpected(VersionError::disk(written.error()));
    }
    return {};
  }

  LibraryStep natives_step(const ArtifactInfo& jar, const std::string& counter, std::vector<std::string> exclude) {
    LibraryStep step = make_step(LibraryStep::Kind::natives, "Bibliothèque native " + counter);
    step.exclude = std::move(exclude);
    step.natives_jar = fs::temporary_sibling(version_dir_ / "natives.jar");
    scratch_.push_back(step.natives_jar);
    pending_natives_.emplace_back(jar.url, jar.sha1);
    return step;
  }

  // Checks the jars already present (in parallel), then starts every transfer
  // that is still needed.
  void start_jars(LibraryStep& client, std::vector<LibraryStep>& steps,
                  const std::vector<std::pair<const ArtifactInfo*, fsys::path>>& jars) {
    std::vector<PresenceCheck> checks;
    checks.reserve(jars.size());
    for (const auto& [artifact, path] : jars) checks.push_back({path, artifact->sha1});
    const std::vector<bool> in_place = files_in_place(checks, hashing_threads());

    std::size_t jar = 0;
    std::size_t natives = 0;
    std::map<fsys::path, std::string> planned;  // target -> digest of its first entry
    auto start_jar = [&](LibraryStep& step) {
      const auto& [artifact, path] = jars[jar];
      auto [first, fresh] = planned.emplace(path, artifact->sha1);
      if (!fresh) {
        // The same file twice: the first entry's transfer serves both.
        if (first->second != artifact->sha1) step.deferred = jars[jar];
      } else if (!in_place[jar]) {
        step.failed = start(step.download, artifact->url, path, artifact->sha1);
      }
      ++jar;
    };
    start_jar(client);
    for (LibraryStep& step : steps) {
      if (step.kind == LibraryStep::Kind::jar) {
        start_jar(step);
      } else {
        auto& [url, sha1] = pending_natives_[natives++];
        step.failed = start(step.download, url, step.natives_jar, sha1);
      }
    }
  }

  Outcome extract(const LibraryStep& step) {
    Outcome done;
    try {
      done = extract_natives(step.natives_jar, natives_dir_, step.exclude);
    } catch (const std::exception& failure) {
      done = std::unexpected(VersionError::extraction_failed(failure.what()));
    }
    std::error_code ignored;
    fsys::remove(step.natives_jar, ignored);
    return done;
  }

  // The asset index, then every missing object.
  Outcome install_assets(const AssetIndexRef& reference) {
    say("Récupération de l'index des assets...");
    auto response = pool_->fetch(reference.url).get();
    if (!response) return std::unexpected(VersionError::network(response.error()));
    if (auto refused = http::check_status(*response)) return std::unexpected(VersionError::network(*refused));

    const fsys::path assets = game_dir_ / "assets";
    std::error_code error;
    fsys::create_directories(assets / "indexes", error);
    if (error) return std::unexpected(VersionError::disk(error));
    // An index id that is not one plain file name leaves the index unwritten.
    if (auto file = fs::join_inside(assets / "indexes", reference.id + ".json");
        file && fs::is_safe_component(reference.id + ".json")) {
      auto written = fs::write_file_atomic(*file, response->body);
      if (!written) return std::unexpected(VersionError::disk(written.error()));
    }
    auto index = read_asset_index(response->body);
    if (!index) return std::unexpected(VersionError::bad_asset_index(index.error().text()));
    return fetch_objects(*index, assets / "objects");
  }

  Outcome fetch_objects(const AssetIndexFile& index, const fsys::path& objects) {
    const std::size_t m = index.objects.size();
    std::vector<AssetStep> steps;
    std::set<std::string> made_folders;
    std::size_t k = 0;
    for (const auto& [name, object] : index.objects) {
      const std::size_t position = k++;
      const std::string& hash = object.hash;
      // A hash too short for its folder, or one that would leave it, is passed over.
      if (hash.size() < 2 || !fs::is_safe_component(hash) || !fs::is_safe_component(hash.substr(0, 2))) continue;
      const std::string prefix = hash.substr(0, 2);
      const fsys::path target = objects / prefix / hash;
      if (is_present(target)) continue;
      AssetStep step;
      step.position = position;
      if (made_folders.insert(prefix).second) {
        std::error_code error;
        fsys::create_directories(objects / prefix, error);
        if (error) step.failed = VersionError::disk(error);
      }
      const bool blocked = step.failed.has_value();
      if (!blocked) step.download = pool_->download({services_.game_assets + "/" + prefix + "/" + hash, target, hash});
      steps.push_back(std::move(step));
      if (blocked) break;
    }
    for (AssetStep& step : steps) {
      if (auto done = await(step.download, step.failed); !done) return done;
      if (step.position % 50 == 0) say("Assets " + std::to_string(step.position) + "/" + std::to_string(m) + "...");
    }
    return {};
  }

  const Window& window_;
  const Services& services_;
  const fsys::path game_dir_;
  const std::string id_;
  const InstallOptions options_;
  const fsys::path version_dir_;
  const fsys::path natives_dir_;
  std::unique_ptr<http::TransferPool> pool_;
  std::vector<fsys::path> scratch_;  // natives jars, removed at the end whatever happens
  std::vector<std::pair<std::string, std::string>> pending_natives_;  // url and sha1 of each natives step
};

}  // namespace

std::expected<InstalledVersion, VersionError> ensure_version_installed(const Window& window, const Services& services,
                                                                       const fsys::path& game_dir,
                                                                       std::string_view version_id,
                                                                       const InstallOptions& options) {
  Installer installer(window, services, game_dir, std::string(version_id), options);
  return installer.run();
}

}  // namespace velmora::versions
