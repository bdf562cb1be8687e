/*
 * Turns a loader's launch profile into library files on disk and a class path.
 * ensure_fabric_like_installed builds the address, fetch_profile reads and parses the answer,
 * plan_libraries turns the libraries into paths and download jobs without using the network, and
 * fetch_all runs those jobs. The first stage to fail ends the call with a FabricInstallError. The
 * class path is worked out before any library is fetched, but is handed out only once fetch_all
 * has succeeded.
 */
#include "fabric_install/install.h"

#include <set>
#include <utility>

#include "downloads/download_jobs.h"
#include "loaders/fabric_profile.h"
#include "loaders/maven.h"
#include "platform/fs/presence.h"
#include "platform/fs/safe_path.h"
#include "platform/http/transfer_pool.h"
#include "platform/http/url.h"

namespace velmora::fabric_install {

namespace {

namespace stdfs = std::filesystem;
using loaders::FabricInstallError;

// A base ending in "/maven" and one ending in "/maven/" give the same result, ready for a relative
// path to be appended; an empty base becomes "/".
std::string with_final_slash(std::string base) {
  if (base.empty() || base.back() != '/') base += '/';
  return base;
}

// Blocks until the transfer ends and tells three failures apart: no answer keeps the transfer's
// own text, an answer that is not ok() is reported as not published, and a body that does not
// parse becomes a network error with the decoding text.
std::expected<loaders::FabricProfile, FabricInstallError> fetch_profile(http::TransferPool& pool,
                                                                        const std::string& url,
                                                                        std::string_view game_version,
                                                                        std::string_view loader,
                                                                        std::string_view loader_version) {
  auto response = pool.fetch(url).get();
  if (!response) return std::unexpected(FabricInstallError::network(response.error().text()));
  if (!response->ok())
    return std::unexpected(FabricInstallError::not_published(std::string(loader), std::string(loader_version),
                                                             std::string(game_version)));
  auto profile = loaders::parse_fabric_profile(response->body);
  if (!profile) return std::unexpected(FabricInstallError::network(http::decode_error().text()));
  return std::move(*profile);
}

// The strongest digest the profile gives for the library, if any.
std::optional<crypto::Digest> expected_digest(const loaders::FabricLibrary& library) {
  if (library.sha512) return crypto::Digest{crypto::Algorithm::sha512, *library.sha512};
  if (library.sha256) return crypto::Digest{crypto::Algorithm::sha256, *library.sha256};
  if (library.sha1) return crypto::Digest{crypto::Algorithm::sha1, *library.sha1};
  return std::nullopt;
}

// The libraries' paths in the profile's order, and a job for each missing
// one. A library already on disk is used as it is, without reading it; one
// listed again is put in place by its first job, and sends no second text.
struct LibraryPlan {
  std::vector<stdfs::path> classpath;
  std::vector<downloads::Job> jobs;
};

LibraryPlan plan_libraries(const progress::Window& window, const services::Services& services,
                           const stdfs::path& game_dir, const std::string& loader,
                           const std::vector<loaders::FabricLibrary>& libraries) {
  const stdfs::path libraries_dir = game_dir / "libraries";
  const std::size_t count = libraries.size();
  LibraryPlan plan;
  std::set<stdfs::path> planned;
  for (std::size_t i = 0; i < count; ++i) {
    const loaders::FabricLibrary& library = libraries[i];
    const auto relative = loaders::maven_path(library.name);
    if (!relative) continue;
    const auto path = fs::join_inside(libraries_dir, *relative);
    if (!path) continue;
    // Added before the test for a job, so libraries on disk and those still to be fetched both
    // keep their place in the profile's order. An entry listed twice appears twice here, yet has
    // one job at most.
    plan.classpath.push_back(*path);
    // Nothing is downloaded while the plan is built, so the disk test alone would queue a repeated
    // missing library twice; the set catches the second one.
    if (planned.contains(*path) || fs::is_present(path->c_str())) continue;
    planned.insert(*path);
    downloads::Job job;
    job.url = with_final_slash(library.url.value_or(services.maven_central)) + *relative;
    job.destination = *path;
    job.digest = expected_digest(library);
    job.size = library.size;
    job.trust_present = true;  // present counts as installed, as for the libraries found above
    // The window is captured by reference and must outlive the jobs, which holds because
    // ensure_fabric_like_installed runs them before it returns. The text is built now, while i is
    // at this entry: if only the last of three libraries is missing, the single text sent says
    // 3/3.
    job.on_turn = [&window, text = "Bibliothèque " + loader + " " + std::to_string(i + 1) + "/" +
                                   std::to_string(count) + "..."] { progress::emit(window, text); };
    plan.jobs.push_back(std::move(job));
  }
  return plan;
}

}  // namespace

std::string profile_url(const services::Services& services, std::string_view game_version,
                        std::string_view loader, std::string_view loader_version) {
  std::string base;
  if (loader == "fabric") {
    base = services.fabric_meta + "/v2/versions/loader/";
  } else if (loader == "quilt") {
    base = services.quilt_meta + "/v3/versions/loader/";
  } else {
    return {};
  }
  // Encoding each version by itself keeps a "/" or a space inside it from changing the shape of
  // the path.
  return base + http::encode_component(game_version) + "/" + http::encode_component(loader_version) +
         "/profile/json";
}

std::expected<loaders::LoaderLaunchInfo, FabricInstallError> ensure_fabric_like_installed(
    const progress::Window& window, const services::Services& services, const stdfs::path& game_dir,
    std::string_view game_version, std::string_view loader, std::string_view loader_version) {
  const std::string name(loader);
  const std::string version(loader_version);
  progress::emit(window, "Récupération du profil " + name + " " + version + "...");
  const std::string url = profile_url(services, game_version, loader, loader_version);
  // An unknown loader name ends here, after the first progress text but before any request.
  if (url.empty())
    return std::unexpected(FabricInstallError::not_published(name, version, std::string(game_version)));

  http::TransferPool pool;  // shared by the profile and every library of this call
  auto profile = fetch_profile(pool, url, game_version, loader, loader_version);
  if (!profile) return std::unexpected(profile.error());

  LibraryPlan plan = plan_libraries(window, services, game_dir, name, profile->libraries);
  // Only the jobs are moved out of the plan; its class path is still needed for the result.
  if (auto fetched = downloads::fetch_all(pool, std::move(plan.jobs)); !fetched)
    return std::unexpected(fetched.error().error.as<FabricInstallError>());
  progress::emit(window, name + " " + version + " installé.");
  return loaders::LoaderLaunchInfo{.main_class = profile->client_main_class(),
                                   .extra_classpath = std::move(plan.classpath)};
}

}  // namespace velmora::fabric_install
