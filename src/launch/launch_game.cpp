#include "launch/launch_game.h"

#include <cstdint>
#include <string_view>
#include <system_error>

#include "fabric_install/install.h"
#include "forge_install/driver.h"
#include "java/find_java.h"
#include "launch/classpath.h"
#include "loaders/launch_info.h"
#include "modpacks/store/folders.h"
#include "modpacks/store/store.h"
#include "versions/installer.h"

namespace velmora::launch {

namespace {

namespace stdfs = std::filesystem;
using Refusal = LaunchRefusal::Kind;

// Any step's error as the launch's failure.
template <class Error>
std::unexpected<LaunchFailure> failed(Error error) {
  return std::unexpected(LaunchFailure{std::move(error)});
}

std::unexpected<LaunchFailure> refused(Refusal kind, std::string subject = {}, std::error_code error = {}) {
  return failed(LaunchRefusal{kind, std::move(subject), error});
}

// The launch wrapper (the game before 1.6, Forge for 1.6 to 1.12.2) casts the
// system class loader to URLClassLoader, which only Java 8 and older have:
// on a newer runtime it dies before the game's first line.
constexpr std::string_view launch_wrapper = "net.minecraft.launchwrapper.Launch";

// Whether `java` can run `main_class`: the wrapper only on the exact major
// version asked for (the search prefers that one, so any other means none
// was found); every other class on that version or a newer one.
std::expected<void, LaunchFailure> java_runs(const std::string& main_class, const java::JavaRuntime& java,
                                             std::uint32_t required) {
  if (main_class == launch_wrapper && java.major != required) return failed(java::JavaNotFound{required});
  return {};
}

std::optional<app::Profile> find_profile(app::AppState& state, const std::string& id) {
  auto profiles = state.profiles.lock();
  for (const app::Profile& profile : profiles->profiles)
    if (profile.id == id) return profile;
  return std::nullopt;
}

std::expected<stdfs::path, LaunchFailure> absolute_game_dir(const std::string& game_dir) {
  const stdfs::path path(game_dir);
  if (path.is_absolute()) return path;
  std::error_code error;
  const stdfs::path current = stdfs::current_path(error);
  if (error) return refused(Refusal::no_current_folder, {}, error);
  return current / path;
}

// The modpack's loader installed, as the values it adds to the launch.
std::expected<loaders::LoaderLaunchInfo, LaunchFailure> loader_launch_info(
    app::AppState& state, const progress::Window& window, const stdfs::path& game_dir,
    const std::string& version, const modpacks::InstalledModpack& modpack, const LaunchParams& params) {
  if (!modpack.loader_version) return refused(Refusal::loader_version_missing);
  const std::string& loader = modpack.loader;
  if (loader == "fabric" || loader == "quilt") {
    auto installed = fabric_install::ensure_fabric_like_installed(window, state.env.services, game_dir,
                                                                  version, loader, *modpack.loader_version);
    if (!installed) return failed(installed.error());
    return std::move(*installed);
  }
  if (loader == "forge" || loader == "neoforge") {
    const forge_install::ForgeLikeRequest forge{
        game_dir, version, loader, *modpack.loader_version, params.java_path, params.natives_dir, window};
    auto installed = forge_install::ensure_forge_like_installed(state.env.services, forge);
    if (!installed) return failed(installed.error());
    return std::move(*installed);
  }
  return refused(Refusal::loader_not_supported, loader);
}

// One loader result applied to the start values, whatever the loader.
void apply_loader(loaders::LoaderLaunchInfo info, LaunchParams& params) {
  params.main_class = std::move(info.main_class);
  add_loader_classpath(params.classpath, std::move(info.extra_classpath), params.game_dir / "libraries");
  for (std::string& arg : info.extra_jvm_args) params.extra_jvm_args.push_back(std::move(arg));
  for (std::string& arg : info.extra_game_args) params.extra_game_args.push_back(std::move(arg));
}

// The modpack's loader, applied to the start values.
std::expected<void, LaunchFailure> install_loader(app::AppState& state, const progress::Window& window,
                                                  const stdfs::path& game_dir, const std::string& version,
                                                  const modpacks::InstalledModpack& modpack,
                                                  LaunchParams& params) {
  auto info = loader_launch_info(state, window, game_dir, version, modpack, params);
  if (!info) return std::unexpected(std::move(info.error()));
  apply_loader(std::move(*info), params);
  return {};
}

// The modpack's folder, where the game runs and its logs are written. The
// record may have been edited by hand: only a real folder below the data
// folder's "modpacks" is played in (made when missing), never another one.
std::expected<stdfs::path, LaunchFailure> play_folder(const app::AppState& state,
                                                      const std::string& mods_dir) {
  auto folder = modpacks::make_own_modpack_folder(mods_dir, state.env.data_dir);
  if (folder) return std::move(*folder);
  return refused(Refusal::modpack_folder, folder.error().detail(mods_dir, state.env.data_dir));
}

}  // namespace

std::expected<void, LaunchFailure> launch_game(app::AppState& state, const progress::Window& window,
                                               const LaunchRequest& request, const LaunchOptions& options) {
  auto profile = find_profile(state, request.profile_id);
  if (!profile) return refused(Refusal::profile_not_found);
  const app::AppSettings settings = state.settings.copy();
  auto game_dir = absolute_game_dir(settings.game_dir);
  if (!game_dir) return std::unexpected(std::move(game_dir.error()));

  auto version = versions::ensure_version_installed(window, state.env.services, *game_dir, request.version);
  if (!version) return failed(version.error());

  progress::emit(window, "Recherche d'une installation Java " + std::to_string(version->java_major) + "...");
  auto java = java::find_java(version->java_major, java::JavaSearch::from(state.env.services));
  if (!java) return failed(java.error());
  if (auto runs = java_runs(version->main_class, *java, version->java_major); !runs) return runs;

  LaunchParams params;
  params.profile = std::move(*profile);
  params.version_id = request.version;
  params.main_class = version->main_class;
  params.classpath = version->classpath;
  params.assets_dir = version->assets_dir;
  params.asset_index_id = version->asset_index_id;
  params.named_assets_dir = version->named_assets_dir;
  params.game_arguments_template = version->game_arguments_template;
  params.natives_dir = version->natives_dir;
  params.logging_argument = version->logging_argument;
  params.java_path = java->path;
  params.game_dir = *game_dir;
  params.working_dir = *game_dir;
  params.ram_mb = settings.ram_mb;

  if (request.modpack_id) {
    auto modpack = state.modpacks.find(*request.modpack_id);
    if (!modpack) return refused(Refusal::modpack_not_found);
    if (auto loaded = install_loader(state, window, *game_dir, request.version, *modpack, params); !loaded)
      return loaded;
    if (auto runs = java_runs(params.main_class, *java, version->java_major); !runs) return runs;
    auto folder = play_folder(state, modpack->mods_dir);
    if (!folder) return std::unexpected(std::move(folder.error()));
    params.working_dir = std::move(*folder);
  }

  dedupe_classpath(params.classpath);
  if (auto started = spawn_game(params, options.watch); !started) return failed(started.error());
  return {};
}

}  // namespace velmora::launch
