/*
 * Installs a loader from an older installer's profile and returns what the launch needs.
 * install_legacy parses the profile, returns early when the work folder's state is completed and
 * the classpath files are all present, and otherwise copies the universal jar, has
 * ensure_libraries bring in the client libraries and unpacks the natives. The state is written
 * after these steps have succeeded, so a run that stops early does not gain a completed state. A
 * failing step hands its error up, and what earlier steps placed stays on disk.
 */
#include "forge_install/legacy_install.h"

#include <system_error>

#include "forge_install/install_check.h"
#include "forge_install/launch_info.h"
#include "forge_install/legacy_profile.h"
#include "forge_install/libraries.h"
#include "forge_install/work_folder.h"
#include "loaders/maven.h"
#include "platform/fs/safe_path.h"
#include "versions/rules.h"

namespace velmora::forge_install {

namespace {

namespace stdfs = std::filesystem;

std::expected<void, ForgeInstallError> copy_universal_jar(const LegacyInstallRun& run,
                                                          const LegacyInstallSection& install,
                                                          const stdfs::path& libraries_dir) {
  // An installer without the jar fails even when a copy is in place already.
  if (!run.installer->contains(install.file_path))
    return std::unexpected(ForgeInstallError::missing_entry(Installer::entry_name(install.file_path)));
  auto relative = loaders::maven_path(install.path);
  // `target` is set only when both the coordinate and the join succeed, so the one test below
  // covers both and makes `*relative` valid at the end.
  auto target = relative ? fs::join_inside(libraries_dir, *relative) : std::nullopt;
  if (!target) return std::unexpected(ForgeInstallError::parse("coordonnée maven invalide: " + install.path));
  // With an error code, exists does not throw; a path that cannot be examined counts as missing
  // and goes on to the extraction.
  std::error_code error;
  if (stdfs::exists(*target, error)) return {};
  return run.installer->extract_below(install.file_path, libraries_dir, *relative);
}

// A client library's file, or its natives jar for the system the game runs
// on; none when the library is not for this client.
struct LegacyFile {
  WantedLibrary wanted;
  // Points into the profile's library list, which must outlive this.
  const LegacyLibrary* natives_of = nullptr;  // set for a natives jar, whose files are then extracted
};

std::vector<LegacyFile> client_files(const std::vector<LegacyLibrary>& libraries) {
  std::vector<LegacyFile> files;
  for (const LegacyLibrary& library : libraries) {
    if (!library.for_client()) continue;
    // "url" serves as a repository base here: with no artifact URL set, download_url appends the
    // Maven path to it, or to the default repository when it is absent.
    const LibrarySource source{library.url, std::nullopt, std::nullopt, std::nullopt,
                               library.checksums.value_or(std::vector<std::string>{})};
    if (!library.natives) {
      files.push_back({{library.name, source}, nullptr});
      continue;
    }
    // A library with natives contributes its classifier jar and not its plain one: "g:a:1" with
    // classifier "natives-linux" is asked for as "g:a:1:natives-linux". When the map names nothing
    // for the host, the library is left out.
    auto classifier = natives_classifier(*library.natives, versions::host_target().os_name);
    if (classifier) files.push_back({{library.name + ":" + *classifier, source}, &library});
  }
  return files;
}

std::expected<void, ForgeInstallError> extract_natives(const LegacyLibrary& library, const stdfs::path& jar,
                                                       const stdfs::path& natives_dir) {
  // A named empty list makes both branches below const lvalues, so choosing between them copies no
  // list.
  const std::vector<std::string> none;
  return extract_legacy_natives(jar, natives_dir, library.extract ? library.extract->exclude : none);
}

// Every client library fetched at once, then each natives jar unpacked in list order.
std::expected<void, ForgeInstallError> install_libraries(const LibraryContext& context,
                                                         const std::vector<LegacyLibrary>& libraries,
                                                         const stdfs::path& natives_dir) {
  const std::vector<LegacyFile> files = client_files(libraries);
  std::vector<WantedLibrary> wanted;
  for (const LegacyFile& file : files) wanted.push_back(file.wanted);
  // The result has one slot per wanted entry in the same order, so index i means the same library
  // in `files` and `*paths`. An empty slot is a coordinate without a path inside the folder;
  // nothing is unpacked for it.
  auto paths = ensure_libraries(context, wanted);
  if (!paths) return std::unexpected(paths.error());
  for (std::size_t i = 0; i < files.size(); ++i)
    if (files[i].natives_of && (*paths)[i])
      if (auto done = extract_natives(*files[i].natives_of, *(*paths)[i], natives_dir); !done) return done;
  return {};
}

}  // namespace

std::expected<loaders::LoaderLaunchInfo, ForgeInstallError> install_legacy(const LegacyInstallRun& run) {
  auto text = run.installer->read_document("install_profile.json");
  if (!text) return std::unexpected(text.error());
  auto profile = parse_legacy_install_profile(*text);
  if (!profile)
    return std::unexpected(
        ForgeInstallError::parse("install_profile.json (légat) invalide: " + profile.error().text()));
  const stdfs::path libraries_dir = run.game_dir / "libraries";

  if (auto state = read_install_state(run.work_dir); state && state->completed()) {
    // This reads no file; it gives the list of paths to check.
    auto info = legacy_launch_info(*profile, libraries_dir);
    if (!info) return info;
    // Only while its files are all there; a file gone is installed again.
    if (all_present(info->extra_classpath)) {
      progress::emit(run.window, "Modloader (légat) déjà installé.");
      return info;
    }
  }

  progress::emit(run.window, "Extraction du jar universel...");
  if (auto copied = copy_universal_jar(run, profile->install, libraries_dir); !copied)
    return std::unexpected(copied.error());

  progress::emit(run.window, "Téléchargement des libraries...");
  const LibraryContext context{libraries_dir, run.repository, run.pool, run.installer};
  if (auto done = install_libraries(context, profile->version_info.libraries, run.natives_dir); !done)
    return std::unexpected(done.error());

  if (auto written = write_install_state(
          run.work_dir, {profile->install.minecraft, "forge", profile->version_info.id, "completed"});
      !written)
    return std::unexpected(written.error());
  progress::emit(run.window, "Modloader (légat) installé.");
  return legacy_launch_info(*profile, libraries_dir);
}

}  // namespace velmora::forge_install
