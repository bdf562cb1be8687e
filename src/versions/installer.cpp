#include "versions/installer.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "downloads/download_jobs.h"
#include "loaders/maven.h"
#include "loaders/placeholders.h"
#include "platform/fs/files.h"
#include "platform/fs/safe_path.h"
#include "platform/fs/scratch_file.h"
#include "platform/http/transfer_pool.h"
#include "versions/named_assets.h"
#include "versions/natives.h"
#include "versions/version_document.h"

namespace velmora::versions {

namespace fsys = std::filesystem;

namespace {

using Outcome = std::expected<void, VersionError>;

crypto::Digest sha1(const std::string& hex) { return {crypto::Algorithm::sha1, hex}; }

// The coordinate's Maven path, or the name with ":" as folder separators.
std::string relative_library_path(const std::string& name) {
  if (auto path = loaders::maven_path(name)) return *path;
  std::string relative = name;
  std::replace(relative.begin(), relative.end(), ':', '/');
  return relative;
}

// A natives jar of the library phase: where it lands before extraction.
struct NativesStep {
  fsys::path jar;
  std::vector<std::string> exclude;
};

// The jars of one run in document order: the client's job first, then one job
// per library jar or natives jar, and for each job after the client's the
// natives jar it brings, if it brings one.
struct JarPlan {
  std::vector<downloads::Job> jobs;
  std::vector<std::optional<NativesStep>> natives;
  std::vector<fsys::path> classpath;  // the client jar first
};

class Installer {
 public:
  Installer(const progress::Window& window, const services::Services& services, const fsys::path& game_dir,
            std::string id, const InstallOptions& options)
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
    auto named = install_assets(document->asset_index);
    if (!named) return std::unexpected(named.error());
    installed.named_assets_dir = std::move(*named);
    if (document->logging && document->logging->client) {
      auto argument = install_logging(*document->logging->client);
      if (!argument) return std::unexpected(argument.error());
      installed.logging_argument = std::move(*argument);
    }
    say("Installation terminée.");
    return installed;
  }

 private:
  void say(const std::string& text) const { progress::emit(window_, text); }

  std::expected<VersionDetailRaw, VersionError> fetch_document(const std::string& url) const {
    http::Client client;
    auto response = client.get(url);
    if (!response) return std::unexpected(VersionError::network(response.error()));
    auto document = read_version_document(response->body);
    if (!document) return std::unexpected(VersionError::network(http::decode_error()));
    return std::move(*document);
  }

  // The client jar, the libraries and the natives: one job list in document
  // order, each job's text sent at its turn.
  Outcome install_jars(const VersionDetailRaw& document, std::vector<fsys::path>& classpath) {
    const bool natives_done = natives_already_extracted(natives_dir_);
    JarPlan plan = plan_jars(document, natives_done);
    classpath = std::move(plan.classpath);
    return walk_jars(plan, natives_done);
  }

  JarPlan plan_jars(const VersionDetailRaw& document, bool natives_done) {
    JarPlan plan;
    const fsys::path client_jar = version_dir_ / (id_ + ".jar");
    plan.jobs.push_back(jar_job(document.downloads.client, client_jar, "Téléchargement du client..."));
    plan.classpath.push_back(client_jar);
    const std::size_t n = document.libraries.size();
    for (std::size_t i = 1; i <= n; ++i) {
      const LibraryEntry& library = document.libraries[i - 1];
      // A refused library still counts in the next one's position.
      if (!rules_allow(library.rules, options_.target)) continue;
      plan_library(plan, library, std::to_string(i) + "/" + std::to_string(n) + "...", natives_done);
    }
    return plan;
  }

  // A natives library (":natives-" in its name) brings its own jar as natives
  // and never reaches the class path; any other brings its jar to the class
  // path, then the natives jar its `natives` map names for the target. No
  // natives jar is planned once the natives are done.
  void plan_library(JarPlan& plan, const LibraryEntry& library, const std::string& counter,
                    bool natives_done) {
    const ArtifactInfo* artifact =
        library.downloads && library.downloads->artifact ? &*library.downloads->artifact : nullptr;
    if (library.name.find(":natives-") != std::string::npos) {
      if (!natives_done && artifact) plan_natives(plan, *artifact, library, counter);
      return;
    }
    if (artifact) {
      // A path that would leave the libraries folder is passed over.
      if (auto jar = fs::join_inside(game_dir_ / "libraries", relative_library_path(library.name))) {
        plan.jobs.push_back(jar_job(*artifact, *jar, "Bibliothèque " + counter));
        plan.natives.emplace_back();
        plan.classpath.push_back(*jar);
      }
    }
    if (natives_done) return;
    if (const ArtifactInfo* natives = classified_natives(library))
      plan_natives(plan, *natives, library, counter);
  }

  // The jar listed under the library's natives classifier for the target, if any.
  const ArtifactInfo* classified_natives(const LibraryEntry& library) const {
    auto classifier = natives_classifier(library, options_.target);
    if (!classifier || !library.downloads || !library.downloads->classifiers) return nullptr;
    auto found = library.downloads->classifiers->find(*classifier);
    return found == library.downloads->classifiers->end() ? nullptr : &found->second;
  }

  // A natives jar goes to a scratch file, to be extracted with the library's exclude list.
  void plan_natives(JarPlan& plan, const ArtifactInfo& jar, const LibraryEntry& library,
                    const std::string& counter) {
    NativesStep step{scratch_.emplace_back(version_dir_ / "natives.jar").path(), {}};
    if (library.extract && library.extract->exclude) step.exclude = *library.extract->exclude;
    plan.jobs.push_back(jar_job(jar, step.jar, "Bibliothèque native " + counter));
    plan.natives.push_back(std::move(step));
  }

  downloads::Job jar_job(const ArtifactInfo& artifact, fsys::path target, std::string text) {
    downloads::Job job;
    job.url = artifact.url;
    job.destination = std::move(target);
    job.digest = sha1(artifact.sha1);
    job.size = artifact.size;
    job.on_turn = [this, text = std::move(text)] { say(text); };
    return job;
  }

  // The client first, then the natives folder, then each jar at its turn, a
  // natives jar extracted as soon as it is in place; the marker, naming the
  // libraries placed at the top, once every jar is, when the natives were
  // not done.
  Outcome walk_jars(JarPlan& plan, bool natives_done) {
    downloads::JobWalk walk(*pool_, std::move(plan.jobs));
    if (auto client = walk.next(); !client) return std::unexpected(client.error().error.as<VersionError>());
    std::error_code error;
    fsys::create_directories(natives_dir_, error);
    if (error) return std::unexpected(VersionError::disk(error));
    std::set<std::string> libraries;
    for (const std::optional<NativesStep>& step : plan.natives) {
      if (auto done = walk.next(); !done) return std::unexpected(done.error().error.as<VersionError>());
      if (!step) continue;
      auto placed = extract(*step);
      if (!placed) return std::unexpected(placed.error());
      libraries.merge(*placed);
    }
    if (natives_done) return {};
    auto written = fs::write_file_atomic(natives_dir_ / natives_marker, natives_marker_text(libraries));
    if (!written) return std::unexpected(VersionError::disk(written.error()));
    return {};
  }

  std::expected<std::set<std::string>, VersionError> extract(const NativesStep& step) {
    std::expected<std::set<std::string>, VersionError> placed;
    try {
      placed = extract_natives(step.jar, natives_dir_, step.exclude);
    } catch (const std::exception& failure) {
      placed = std::unexpected(VersionError::extraction_failed(failure.what()));
    }
    std::error_code ignored;
    fsys::remove(step.jar, ignored);
    return placed;
  }

  // The asset index, then every missing object, then their names for an
  // index read by name (named_assets.h): that folder.
  std::expected<std::optional<fsys::path>, VersionError> install_assets(const AssetIndexRef& reference) {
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
    if (auto fetched = fetch_objects(*index, assets / "objects"); !fetched)
      return std::unexpected(fetched.error());
    return name_assets(*index, reference.id, game_dir_);
  }

  // Every object not yet present, fetched once even when the index lists its
  // hash under several names. A text follows each download whose position k
  // is a multiple of 50, as a walk of one object at a time would send it (a
  // repeated hash is present by its second turn there).
  Outcome fetch_objects(const AssetIndexFile& index, const fsys::path& objects) {
    const std::size_t m = index.objects.size();
    std::vector<downloads::Job> jobs;
    std::vector<std::size_t> positions;
    std::size_t k = 0;
    for (const auto& [name, object] : index.objects) {
      const std::size_t position = k++;
      const std::string& hash = object.hash;
      // A hash too short for its folder, or one that would leave it, is passed over.
      if (hash.size() < 2 || !fs::is_safe_component(hash) || !fs::is_safe_component(hash.substr(0, 2)))
        continue;
      const std::string prefix = hash.substr(0, 2);
      downloads::Job job;
      job.url = services_.game_assets + "/" + prefix + "/" + hash;
      job.destination = objects / prefix / hash;
      job.digest = sha1(hash);
      job.size = object.size;
      job.trust_present = true;
      jobs.push_back(std::move(job));
      positions.push_back(position);
    }
    downloads::JobWalk walk(*pool_, std::move(jobs));
    for (std::size_t position : positions) {
      auto outcome = walk.next();
      if (!outcome) return std::unexpected(outcome.error().error.as<VersionError>());
      if (*outcome == downloads::Outcome::fetched && position % 50 == 0)
        say("Assets " + std::to_string(position) + "/" + std::to_string(m) + "...");
    }
    return {};
  }

  // The configuration file, checked like a library jar, and its argument. A
  // file name that would leave its folder, or an argument that is not a
  // system property, is passed over.
  std::expected<std::optional<std::string>, VersionError> install_logging(const LoggingConfig& config) {
    if (!fs::is_safe_component(config.file.id) || !config.argument.starts_with("-D")) return std::nullopt;
    const fsys::path file = game_dir_ / "assets" / "log_configs" / config.file.id;
    downloads::Job job;
    job.url = config.file.url;
    job.destination = file;
    job.digest = sha1(config.file.sha1);
    job.size = config.file.size;
    if (auto done = downloads::fetch_all(*pool_, {std::move(job)}); !done)
      return std::unexpected(done.error().error.as<VersionError>());
    return loaders::substitute_placeholders(config.argument, {{"path", file.string()}});
  }

  const progress::Window& window_;
  const services::Services& services_;
  const fsys::path game_dir_;
  const std::string id_;
  const InstallOptions options_;
  const fsys::path version_dir_;
  const fsys::path natives_dir_;
  std::unique_ptr<http::TransferPool> pool_;
  std::vector<fs::ScratchFile> scratch_;  // natives jars, removed once the pool has stopped
};

}  // namespace

std::expected<InstalledVersion, VersionError> ensure_version_installed(const progress::Window& window,
                                                                       const services::Services& services,
                                                                       const fsys::path& game_dir,
                                                                       std::string_view version_id,
                                                                       const InstallOptions& options) {
  Installer installer(window, services, game_dir, std::string(version_id), options);
  return installer.run();
}

}  // namespace velmora::versions
