/*
 * Carries out one Forge-like install from the work folder to the launch information.
 * ensure_forge_like_installed prepares and locks the folder, then install opens the installer and
 * chooses the modern or the older path by the profile's content. On the modern path, a finished
 * install is answered early; otherwise libraries, data values, steps and version JSON follow in
 * that order, each relying on files left by the one before. The completed record comes after all
 * of them, so an interrupted first install is not taken for a finished one. Errors travel up as
 * ForgeInstallError values.
 */
#include "forge_install/driver.h"

#include <system_error>

#include "downloads/download_jobs.h"
#include "forge_install/data_map.h"
#include "forge_install/folders.h"
#include "forge_install/install_check.h"
#include "forge_install/install_lock.h"
#include "forge_install/installer_archive.h"
#include "forge_install/launch_info.h"
#include "forge_install/legacy_install.h"
#include "forge_install/libraries.h"
#include "forge_install/modern_profile.h"
#include "forge_install/processors.h"
#include "forge_install/work_folder.h"
#include "platform/fs/beneath.h"
#include "platform/fs/files.h"
#include "platform/json/json.h"
#include "platform/text/utf8.h"

namespace velmora::forge_install {

namespace {

namespace stdfs = std::filesystem;
using Info = loaders::LoaderLaunchInfo;

// Passes a failure on from a result of one value type to a function returning another. Call it
// only on a result that holds an error, since error() has no meaning otherwise.
template <class T>
std::unexpected<ForgeInstallError> fail(const std::expected<T, ForgeInstallError>& result) {
  return std::unexpected(result.error());
}

// Streamed to its file through the job list, as the libraries are.
std::expected<void, ForgeInstallError> download_installer(const services::Services& services,
                                                          const ForgeLikeRequest& request,
                                                          http::TransferPool& pool,
                                                          const stdfs::path& target) {
  progress::emit(request.window,
                 "Téléchargement de l'installeur " + request.loader + " " + request.loader_version + "...");
  downloads::Job job;
  job.url = installer_url(services, request.loader, request.game_version, request.loader_version);
  job.destination = target;
  auto fetched = downloads::fetch_all(pool, {std::move(job)});
  if (fetched) return {};
  // A non-zero status means that a server answered, so the failure is told as a missing installer.
  // With status 0 the job's own error is kept, such as a network or disk failure.
  if (fetched.error().error.status != 0)
    return std::unexpected(
        ForgeInstallError::no_installer(request.loader, request.loader_version, request.game_version));
  return std::unexpected(fetched.error().error.as<ForgeInstallError>());
}

// The installer, downloaded when absent, and opened from its file. One that
// is kept but is no archive is removed, so that the next run fetches it again.
std::expected<Installer, ForgeInstallError> load_installer(const services::Services& services,
                                                           const ForgeLikeRequest& request,
                                                           http::TransferPool& pool,
                                                           const stdfs::path& path) {
  std::error_code error;
  // With an error code given, exists() does not throw; a path that cannot be examined counts as
  // absent and leads to a download.
  if (!stdfs::exists(path, error))
    if (auto fetched = download_installer(services, request, pool, path); !fetched) return fail(fetched);
  auto installer = Installer::open_file(path);
  // Only a parse failure removes the file. Any other kind of error leaves the installer in place,
  // so the next run need not download it again.
  if (!installer && installer.error().kind == ForgeInstallError::Kind::parse) stdfs::remove(path, error);
  return installer;
}

// Bundles what the modern path passes around. Apart from the repository text, the members are
// references to objects owned by install() or its caller, so a ModernRun must not outlive that
// call.
struct ModernRun {
  const ForgeLikeRequest& request;
  const stdfs::path& work_dir;
  const Installer& installer;
  std::string repository;
  http::TransferPool& pool;  // the installer, libraries, artifact references and steps of the run
};

// For example, id "1.20.1-forge-47" gives versions/1.20.1-forge-47/1.20.1-forge-47.json under the
// game folder. The id is used as a folder name, so it must have passed checked_name first.
stdfs::path version_json_path(const stdfs::path& game_dir, const std::string& id) {
  return game_dir / "versions" / id / (id + ".json");
}

// The entry is read before the folder is made, so an installer without it leaves no empty version
// folder. The atomic write keeps a half-written JSON from standing at the target.
std::expected<void, ForgeInstallError> copy_version_json(const Installer& installer, const std::string& entry,
                                                         const stdfs::path& target) {
  auto bytes = installer.read_document(entry);
  if (!bytes) return fail(bytes);
  if (auto made = make_folders(target.parent_path()); !made) return made;
  if (auto written = fs::write_file_atomic(target, *bytes); !written)
    return std::unexpected(ForgeInstallError::disk(written.error()));
  return {};
}

// Resolves the data values, then hands them to the processors. The steps hold pointers to the
// context and to the profile's libraries, so both must stay alive until run_install_processors
// returns. It needs the libraries to be in place already, which install_modern sees to.
std::expected<void, ForgeInstallError> run_steps(const ModernRun& run, const ModernInstallProfile& profile,
                                                 const LibraryContext& context) {
  const ForgeLikeRequest& request = run.request;
  progress::emit(request.window, "Préparation des données d'installation...");
  auto data = prepare_data_map(context, run.work_dir / "extracted", profile.data, profile.libraries);
  if (!data) return fail(data);
  ProcessorRun steps;
  steps.libraries = &context;
  steps.game_dir = request.game_dir;
  steps.work_dir = run.work_dir;
  steps.installer_path = run.work_dir / "installer.jar";
  steps.client_jar = request.game_dir / "versions" / request.game_version / (request.game_version + ".jar");
  steps.game_version = request.game_version;
  steps.profile_libraries = &profile.libraries;
  steps.java = request.java;
  steps.window = request.window;
  steps.time_limit = request.step_time_limit;
  return run_install_processors(steps, profile.processors, std::move(*data));
}

// The steps' logs of a finished install, however deep the steps made their
// folder; what cannot be removed stays (it is only logs).
void remove_step_logs(const stdfs::path& work_dir) {
  // The tree is removed relative to an opened handle on the work folder rather than by a full
  // path. The result is dropped on purpose, because leftover logs do not make the install fail.
  if (auto folder = fs::open_folder(work_dir)) (void)fs::remove_tree_beneath(*folder, "processors");
}

// The launch information of a finished install whose files are all still
// there; none when the record is missing or a file has gone.
std::expected<std::optional<Info>, ForgeInstallError> finished_install(const stdfs::path& work_dir,
                                                                       const ModernInstallProfile& profile,
                                                                       const stdfs::path& version_json,
                                                                       const stdfs::path& libraries_dir) {
  // There are three outcomes: the information when nothing is missing, an empty optional when the
  // install must run again, and an error when the version JSON exists but cannot be read. The
  // record and the JSON are tested first, as the file lists are of use only for an install that
  // once finished.
  std::error_code error;
  const auto state = read_install_state(work_dir);
  if (!state || !state->completed() || !stdfs::exists(version_json, error)) return std::nullopt;
  auto info = installed_version_json_info(libraries_dir, version_json);
  if (!info) return fail(info);
  // Two lists are needed: the class path covers the libraries the launch loads, while
  // step_output_files covers files made by the install steps.
  if (!all_present(info->extra_classpath) || !all_present(step_output_files(profile, libraries_dir)))
    return std::nullopt;
  return std::move(*info);
}

std::expected<Info, ForgeInstallError> install_modern(const ModernRun& run, std::string_view profile_text) {
  const ForgeLikeRequest& request = run.request;
  auto profile = parse_modern_install_profile(profile_text);
  if (!profile)
    return std::unexpected(
        ForgeInstallError::parse("install_profile.json invalide: " + profile.error().text()));
  // The version comes from the downloaded profile and becomes part of a path below, so it is
  // checked before any path is built from it.
  if (auto id = checked_name(profile->version); !id) return fail(id);
  const stdfs::path version_json = version_json_path(request.game_dir, profile->version);
  const stdfs::path libraries_dir = request.game_dir / "libraries";

  auto kept = finished_install(run.work_dir, *profile, version_json, libraries_dir);
  if (!kept) return fail(kept);
  if (*kept) {
    progress::emit(request.window, "Modloader déjà installé.");
    return std::move(**kept);
  }

  // The context points at the run's pool and installer instead of owning them; both live in
  // install() until this function has returned.
  const LibraryContext context{libraries_dir, run.repository, &run.pool, &run.installer};
  progress::emit(request.window, "Téléchargement des libraries du modloader...");
  std::vector<WantedLibrary> wanted;
  // Names and sources are gathered first so that ensure_libraries receives the whole list in one
  // call and can fetch the missing ones together.
  for (const ForgeLibrary& library : profile->libraries) wanted.push_back({library.name, source_of(library)});
  if (auto present = ensure_libraries(context, wanted); !present) return fail(present);
  if (auto ran = run_steps(run, *profile, context); !ran) return fail(ran);
  // Steps that ran without an error may still have left a file out. Testing here, before the
  // version JSON is copied and the record written, keeps such a run from being recorded as
  // completed.
  if (auto missing = first_missing(step_output_files(*profile, libraries_dir)))
    return std::unexpected(ForgeInstallError::incomplete(text::path_text(*missing)));

  progress::emit(request.window, "Finalisation de l'installation...");
  if (auto copied = copy_version_json(run.installer, profile->json, version_json); !copied)
    return fail(copied);
  // Read before the record is written: if the JSON cannot be used, the call fails with no new
  // record.
  auto info = read_loader_version_json(context, version_json);
  if (!info) return info;
  if (auto written = write_install_state(
          run.work_dir, {request.game_version, request.loader, profile->version, "completed"});
      !written)
    return fail(written);
  // Reached only on success, so the step logs of a failed run remain in the work folder.
  remove_step_logs(run.work_dir);
  progress::emit(request.window, "Modloader installé.");
  return info;
}

// A profile with a top-level "processors" key, whatever its value.
std::expected<bool, ForgeInstallError> is_modern(std::string_view profile_text) {
  auto tree = json::parse(profile_text);
  if (!tree)
    return std::unexpected(ForgeInstallError::parse("install_profile.json invalide: " + tree.error().text()));
  // The kind is tested first, so a document whose top level is an array or a bare value takes the
  // older path instead of failing here.
  return tree->kind == json::Kind::object && tree->find("processors") != nullptr;
}

std::expected<Info, ForgeInstallError> install(const services::Services& services,
                                               const ForgeLikeRequest& request, const stdfs::path& work_dir) {
  // One pool for the whole run, declared before everything that points to it, so it is destroyed
  // last.
  http::TransferPool pool;
  auto installer = load_installer(services, request, pool, work_dir / "installer.jar");
  if (!installer) return fail(installer);
  if (!installer->contains("install_profile.json"))
    return std::unexpected(ForgeInstallError::parse("install_profile.json manquant dans l'installeur"));
  auto profile_text = installer->read_document("install_profile.json");
  if (!profile_text) return fail(profile_text);
  auto modern = is_modern(*profile_text);
  if (!modern) return fail(modern);
  if (*modern)
    return install_modern({request, work_dir, *installer, default_repository(services, request.loader), pool},
                          *profile_text);
  // The older path receives the pool and installer by pointer, and both outlive the call because
  // its result is returned directly from here.
  return install_legacy({&*installer, work_dir, request.game_dir, request.natives_dir,
                         legacy_repository(services), &pool, request.window});
}

}  // namespace

// The order matters: the folder must exist before it can be locked, and the lock must be held
// before the installer or the record is looked at. Otherwise two runs could both find the
// installer absent and write to the same file. The lock object stays in scope until install() has
// returned, on success and on failure alike.
std::expected<Info, ForgeInstallError> ensure_forge_like_installed(const services::Services& services,
                                                                   const ForgeLikeRequest& request) {
  auto work_dir =
      forge_work_dir(request.game_dir, request.loader, request.game_version, request.loader_version);
  if (!work_dir) return fail(work_dir);
  if (auto made = make_folders(*work_dir); !made) return fail(made);
  auto lock = InstallLock::acquire(*work_dir);
  if (!lock) return fail(lock);
  return install(services, request, *work_dir);
}

}  // namespace velmora::forge_install
