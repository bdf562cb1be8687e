#include "forge_install/legacy_install.h"

#include <system_error>

#include "forge_install/launch_info.h"
#include "forge_install/legacy_profile.h"
#include "forge_install/libraries.h"
#include "forge_install/work_folder.h"
#include "loaders/maven.h"
#include "platform/fs/files.h"
#include "platform/fs/safe_path.h"
#include "versions/rules.h"

namespace velmora::forge_install {

namespace {

namespace stdfs = std::filesystem;

std::expected<void, ForgeInstallError> copy_universal_jar(const LegacyInstallRun& run,
                                                          const LegacyInstallSection& install,
                                                          const stdfs::path& libraries_dir) {
  auto bytes = run.installer->read(install.file_path);
  if (!bytes) return std::unexpected(bytes.error());
  auto relative = loaders::maven_path(install.path);
  auto target = relative ? fs::join_inside(libraries_dir, *relative) : std::nullopt;
  if (!target) return std::unexpected(ForgeInstallError::parse("coordonnée maven invalide: " + install.path));
  std::error_code error;
  stdfs::create_directories(target->parent_path(), error);
  if (error) return std::unexpected(ForgeInstallError::disk(error));
  if (stdfs::exists(*target, error)) return {};
  if (auto written = fs::write_file_atomic(*target, *bytes); !written)
    return std::unexpected(ForgeInstallError::disk(written.error()));
  return {};
}

std::expected<void, ForgeInstallError> install_natives(const LibraryContext& context,
                                                       const LegacyLibrary& library,
                                                       const std::string& classifier,
                                                       const stdfs::path& natives_dir) {
  auto jar =
      ensure_library(context, library.name + ":" + classifier, {library.url, std::nullopt, std::nullopt});
  if (!jar) return std::unexpected(jar.error());
  if (!*jar) return {};
  std::error_code error;
  stdfs::create_directories(natives_dir, error);
  if (error) return std::unexpected(ForgeInstallError::disk(error));
  auto bytes = fs::read_file(**jar);
  if (!bytes) return std::unexpected(ForgeInstallError::disk(bytes.error()));
  const std::vector<std::string> none;
  return extract_legacy_natives(std::move(*bytes), natives_dir,
                                library.extract ? library.extract->exclude : none);
}

std::expected<void, ForgeInstallError> install_library(const LibraryContext& context,
                                                       const LegacyLibrary& library,
                                                       const stdfs::path& natives_dir) {
  if (!library.for_client()) return {};
  if (!library.natives) {
    auto present = ensure_library(context, library.name, {library.url, std::nullopt, std::nullopt});
    if (!present) return std::unexpected(present.error());
    return {};
  }
  // Natives for the system the game runs on.
  auto classifier = natives_classifier(*library.natives, versions::host_target().os_name);
  if (!classifier) return {};
  return install_natives(context, library, *classifier, natives_dir);
}

}  // namespace

std::expected<loaders::LoaderLaunchInfo, ForgeInstallError> install_legacy(const LegacyInstallRun& run) {
  auto text = run.installer->read("install_profile.json");
  if (!text) return std::unexpected(text.error());
  auto profile = parse_legacy_install_profile(*text);
  if (!profile)
    return std::unexpected(
        ForgeInstallError::parse("install_profile.json (légat) invalide: " + profile.error().text()));
  const stdfs::path libraries_dir = run.game_dir / "libraries";

  if (auto state = read_install_state(run.work_dir); state && state->completed()) {
    emit_progress(run.window, "Modloader (légat) déjà installé.");
    return legacy_launch_info(*profile, libraries_dir);
  }

  emit_progress(run.window, "Extraction du jar universel...");
  if (auto copied = copy_universal_jar(run, profile->install, libraries_dir); !copied)
    return std::unexpected(copied.error());

  emit_progress(run.window, "Téléchargement des libraries...");
  const LibraryContext context{libraries_dir, run.repository, run.client, run.installer};
  for (const LegacyLibrary& library : profile->version_info.libraries)
    if (auto done = install_library(context, library, run.natives_dir); !done)
      return std::unexpected(done.error());

  if (auto written = write_install_state(
          run.work_dir, {profile->install.minecraft, "forge", profile->version_info.id, "completed"});
      !written)
    return std::unexpected(written.error());
  emit_progress(run.window, "Modloader (légat) installé.");
  return legacy_launch_info(*profile, libraries_dir);
}

}  // namespace velmora::forge_install
