/*
 * Two commands that end with a new modpack in the store: one imports an archive already on disk,
 * the other first downloads the newest archive of a CurseForge project. Both hand the archive to
 * import_curseforge_zip, which builds the folder and the record, then pass the result to store(),
 * the one place here that touches the shared modpack list. Errors travel as ModpackError and
 * become text only when a command returns them.
 */
#include "modpacks/curseforge/import_commands.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "modpacks/content/item_files.h"
#include "modpacks/curseforge/client.h"
#include "modpacks/store/store.h"
#include "platform/fs/scratch_file.h"
#include "platform/http/client.h"
#include "platform/http/file_stream.h"

namespace velmora::modpacks {
namespace {

// The list gets a clone because the same record also goes back to the caller as part of the
// outcome. The lock is taken before the append and still held during the save, so the list written
// out is the one just extended.
CurseForgeImportOutcome store(AppState& state, CurseForgeImportOutcome outcome) {
  auto modpacks = state.modpacks.lock();
  modpacks->modpacks.push_back(clone_installed_modpack(outcome.modpack));
  save_modpacks(*modpacks);
  return outcome;
}

// Streamed to a scratch file named after `scratch_name` whatever its status
// (an error page fails as an invalid archive when it is read), stopping past
// the size the API announces for it.
std::expected<fs::ScratchFile, ModpackError> fetch_archive(const CurseForgeApi& api, std::uint64_t project_id,
                                                           const Window& window,
                                                           const std::filesystem::path& scratch_name) {
  http::Client client;
  // No game version and no loader are given, so neither narrows the choice of file: a modpack
  // brings its own, read later from its manifest.
  auto file = fetch_curseforge_latest_file(client, api, project_id, std::nullopt, std::nullopt);
  if (!file) return std::unexpected(file.error());
  if (!file->download_url)
    return std::unexpected(
        ModpackError::invalid_archive("téléchargement tiers désactivé par l'auteur pour ce modpack"));
  emit_progress(window, "Téléchargement de l'archive du modpack...");
  // The scratch file comes before its folder, since the folder to create is taken from the path it
  // reports.
  fs::ScratchFile archive(scratch_name);
  std::error_code error;
  std::filesystem::create_directories(archive.path().parent_path(), error);
  if (error) return std::unexpected(ModpackError::disk(error));
  auto streamed = http::stream_to_file(client, {"GET", browser_url(*file->download_url), {}, {}},
                                       {archive.path(), file->file_length});
  if (!streamed) return std::unexpected(download_failure(streamed.error()));
  return archive;
}

}  // namespace

std::expected<CurseForgeImportOutcome, std::string> import_curseforge_modpack(AppState& state,
                                                                              const Window& window,
                                                                              const std::string& zip_path) {
  emit_progress(window, "Lecture de l'archive...");
  auto outcome = import_curseforge_zip(state.env, zip_path, window);
  if (!outcome) return std::unexpected(outcome.error().text());
  return store(state, std::move(*outcome));
}

std::expected<CurseForgeImportOutcome, std::string> install_curseforge_modpack(
    AppState& state, const Window& window, const CurseForgeInstallRequest& request) {
  // The id arrives as text and is parsed first, so a malformed one ends the command before any
  // progress message or request.
  const std::optional<std::uint64_t> project_id = parse_curseforge_id(request.project_id);
  if (!project_id) return std::unexpected(std::string(invalid_curseforge_id));
  emit_progress(window, "Récupération de la dernière version du modpack...");
  const Services& services = state.env.services;
  // `archive` stays in scope until the function returns, because the import below reads from its
  // path rather than from memory.
  auto archive = fetch_archive(CurseForgeApi{services.curseforge_api, services.curseforge_api_key}, *project_id,
                               window, modpacks_dir(state.env.data_dir) / "curseforge.zip");
  if (!archive) return std::unexpected(archive.error().text());
  auto outcome = import_curseforge_zip(state.env, archive->path(), window);
  if (!outcome) return std::unexpected(outcome.error().text());
  // The import leaves the project id empty and takes the name from the manifest; the request's
  // values replace them here. This has to precede store(), which clones the record: a later change
  // would reach the caller but not the saved list.
  outcome->modpack.modrinth_project_id = std::to_string(*project_id);
  outcome->modpack.title = request.title;
  outcome->modpack.icon_url = request.icon_url;
  return store(state, std::move(*outcome));
}

}  // namespace velmora::modpacks
