/*
 * Both entry points end in `import_curseforge_zip`; the install path first turns a project id into
 * a local archive. It parses the id, asks the API for one file, streams that file to disk and
 * imports it by path, then puts the request's project id, title and icon on the resulting record.
 * Progress texts are emitted ahead of the slow steps, and an error at one step is returned before
 * the next begins.
 */
#include "modpacks/curseforge/archive_sources.h"

#include <filesystem>
#include <utility>

#include "modpacks/curseforge/client.h"
#include "modpacks/install/install_modpack.h"
#include "modpacks/store/store.h"
#include "platform/fs/scratch_file.h"
#include "platform/http/client.h"

namespace velmora::modpacks {
namespace {

// Streamed to a scratch file named after `scratch_name` whatever its status
// (an error page fails as an invalid archive when it is read), stopping past
// the size the API announces for it.
std::expected<fs::ScratchFile, ModpackError> fetch_archive(const CurseForgeApi& api, std::uint64_t project_id,
                                                           const progress::Window& window,
                                                           const std::filesystem::path& scratch_name) {
  // One client serves both the API request and the download that follows it.
  http::Client client;
  auto file = fetch_curseforge_latest_file(client, api, project_id, std::nullopt, std::nullopt);
  if (!file) return std::unexpected(file.error());
  // The address is optional in the API's record, so this test has to come before it is
  // dereferenced below.
  if (!file->download_url)
    return std::unexpected(
        ModpackError::invalid_archive("téléchargement tiers désactivé par l'auteur pour ce modpack"));
  progress::emit(window, "Téléchargement de l'archive du modpack...");
  fs::ScratchFile archive(scratch_name);
  if (auto fetched =
          fetch_modpack_archive(client, browser_url(*file->download_url), file->file_length, archive);
      !fetched)
    return std::unexpected(fetched.error());
  return archive;
}

}  // namespace

std::expected<CurseForgeImportOutcome, ModpackError> import_curseforge_modpack(
    const services::Services& services, UnfinishedModpacks& unfinished, const progress::Window& window,
    const std::string& zip_path) {
  progress::emit(window, "Lecture de l'archive...");
  return import_curseforge_zip(services, unfinished, zip_path, window);
}

std::expected<CurseForgeImportOutcome, ModpackError> install_curseforge_modpack(
    const services::Services& services, UnfinishedModpacks& unfinished, const progress::Window& window,
    const CurseForgeInstallRequest& request) {
  const std::optional<std::uint64_t> project_id = parse_curseforge_id(request.project_id);
  if (!project_id) return std::unexpected(ModpackError::invalid_curseforge_id());
  progress::emit(window, "Récupération de la dernière version du modpack...");
  // `archive` owns the scratch file while the import gets just its path, so it must stay in scope
  // until the import has returned.
  auto archive = fetch_archive(curseforge_api(services), *project_id, window,
                               modpacks_dir(unfinished.data_dir()) / "curseforge.zip");
  if (!archive) return std::unexpected(archive.error());
  auto outcome = import_curseforge_zip(services, unfinished, archive->path(), window);
  if (!outcome) return outcome;
  // The import took the title from the manifest; the page's title replaces it here. The id is
  // printed back from the parsed number, so a request for "+007" is recorded as "7".
  outcome->modpack.modrinth_project_id = std::to_string(*project_id);
  outcome->modpack.title = request.title;
  outcome->modpack.icon_url = request.icon_url;
  return outcome;
}

}  // namespace velmora::modpacks
