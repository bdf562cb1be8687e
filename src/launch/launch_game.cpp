#include "launch/launch_game.h"

#include <system_error>

#include "errors/forms.h"
#include "fabric_install/install.h"
#include "forge_install/driver.h"
#include "java/find_java.h"
#include "launch/classpath.h"
#include "loaders/launch_info.h"
#include "modpacks/store/folders.h"
#include "modpacks/store/store.h"
#include "platform/fs/files.h"
#include "platform/process/error.h"
#include "platform/text/utf8.h"
#include "versions/installer.h"

namespace velmora::launch {

namespace {

namespace stdfs = std::filesystem;
using Failure = std::unexpected<std::string>;

std::optional<Profile> find_profile(AppState& state, const std::string& id) {
  auto profiles = state.profiles.lock();
  for (const Profile& profile : profiles->profiles)
    if (profile.id == id) return profile;
  return std::nullopt;
}

std::optional<InstalledModpack> find_modpack(AppState& state, const std::string& id) {
  auto modpacks = state.modpacks.lock();
  for (const InstalledModpack& modpack : modpacks->modpacks)
    if (modpack.id == id) return modpack;
  return std::nullopt;
}

std::expected<stdfs::path, std::string> absolute_game_dir(const std::string& game_dir) {
  const stdfs::path path(game_dir);
  if (path.is_absolute()) return path;
  std::error_code error;
  const stdfs::path current = stdfs::current_path(error);
  if (error) return Failure(process::Error{error}.text());
  return current / path;
}

// The modpack's loader installed, as the values it adds to the launch.
std::expected<loaders::LoaderLaunchInfo, std::string> loader_launch_info(AppState& state, const Window& window,
                                                                         const stdfs::path& game_dir,
                                                                         const std::string& version,
                                                                         const InstalledModpack& modpack,
                                                                         const LaunchParams& params) {
  if (!modpack.loader_version) return Failure(std::string(loader_version_missing_text));
  const std::string& loader = modpack.loader;
  if (loader == "fabric" || loader == "quilt") {
    auto installed = fabric_install::ensure_fabric_like_installed(window, state.env.services, game_dir, version,
                                                                  loader, *modpack.loader_version);
    if (!installed) return Failure(installed.error().text());
    return std::move(*installed);
  }
  if (loader == "forge" || loader == "neoforge") {
    const forge_install::ForgeLikeRequest forge{
        game_dir, version, loader, *modpack.loader_version, params.java_path, params.natives_dir, window};
    auto installed = forge_install::ensure_forge_like_installed(state.env.services, forge);
    if (!installed) return Failure(installed.error().text());
    return std::move(*installed);
  }
  return Failure(loader_not_supported_text(loader));
}

// One loader result applied to the start values, whatever the loader.
void apply_loader(loaders::LoaderLaunchInfo info, LaunchParams& params) {
  params.main_class = std::move(info.main_class);
  add_loader_classpath(params.classpath, std::move(info.extra_classpath), params.game_dir / "libraries");
  for (std::string& arg : info.extra_jvm_args) params.extra_jvm_args.push_back(std::move(arg));
  for (std::string& arg : info.extra_game_args) params.extra_game_args.push_back(std::move(arg));
}

// The modpack's loader, applied to the start values.
std::expected<void, std::string> install_loader(AppState& state, const Window& window, const stdfs::path& game_dir,
                                                const std::string& version, const InstalledModpack& modpack,
                                                LaunchParams& params) {
  auto info = loader_launch_info(state, window, game_dir, version, modpack, params);
  if (!info) return Failure(info.error());
  apply_loader(std::move(*info), params);
  return {};
}

// The modpack's folder, where the game runs and its logs are written. The
// record may have been edited by hand: only a real folder below the data
// folder's "modpacks" is played in (made when missing), never another one.
std::expected<stdfs::path, std::string> play_folder(const AppState& state, const std::string& mods_dir) {
  auto folder = modpacks::make_own_modpack_folder(mods_dir, state.env.data_dir);
  if (folder) return std::move(*folder);
  if (folder.error().refused)
    return Failure(
        foreign_modpack_folder_text(mods_dir, text::path_text(modpacks::modpacks_dir(state.env.data_dir))));
  return Failure(errors::disk(fs::disk_error_text(folder.error().error)));
}

}  // namespace

std::expected<void, std::string> launch_game(AppState& state, const Window& window, const LaunchRequest& request,
                                             const LaunchOptions& options) {
  auto profile = find_profile(state, request.profile_id);
  if (!profile) return Failure(std::string(profile_not_found_text));
  const AppSettings settings = state.settings.copy();
  auto game_dir = absolute_game_dir(settings.game_dir);
  if (!game_dir) return Failure(game_dir.error());

  auto version = versions::ensure_version_installed(window, state.env.services, *game_dir, request.version);
  if (!version) return Failure(version.error().text());

  emit_progress(window, "Recherche d'une installation Java " + std::to_string(version->java_major) + "...");
  auto java = java::find_java(version->java_major, java::JavaSearch::from(state.env.services));
  if (!java) return Failure(java.error().text());

  LaunchParams params;
  params.profile = std::move(*profile);
  params.version_id = request.version;
  params.main_class = version->main_class;
  params.classpath = version->classpath;
  params.assets_dir = version->assets_dir;
  params.asset_index_id = version->asset_index_id;
  params.game_arguments_template = version->game_arguments_template;
  params.natives_dir = version->natives_dir;
  params.logging_argument = version->logging_argument;
  params.java_path = std::move(*java);
  params.game_dir = *game_dir;
  params.working_dir = *game_dir;
  params.ram_mb = settings.ram_mb;

  if (request.modpack_id) {
    auto modpack = find_modpack(state, *request.modpack_id);
    if (!modpack) return Failure(modpacks::NotFound{}.text());
    if (auto loaded = install_loader(state, window, *game_dir, request.version, *modpack, params); !loaded)
      return Failure(loaded.error());
    auto folder = play_folder(state, modpack->mods_dir);
    if (!folder) return Failure(folder.error());
    params.working_dir = std::move(*folder);
  }

  dedupe_classpath(params.classpath);
  if (auto started = spawn_game(params, options.watch); !started) return Failure(started.error().text());
  return {};
}

}  // namespace velmora::launch
