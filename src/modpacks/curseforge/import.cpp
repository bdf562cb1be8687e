/*
 * Turns a modpack archive on disk into an installed modpack folder and its record.
 * `import_curseforge_zip` reads the archive, makes the folder, writes the overrides and then hands
 * over to `Import`, which downloads the listed mods, fetches their project details and builds one
 * content item per mod. Mods that CurseForge does not deliver are searched for on Modrinth, and
 * those still not found are reported by name without failing the import. The record's general
 * fields are filled and the folder is kept only after all of this has succeeded.
 */
#include "modpacks/curseforge/import.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <system_error>

#include "modpacks/content/content_items.h"
#include "modpacks/curseforge/archive.h"
#include "modpacks/curseforge/client.h"
#include "modpacks/curseforge/mod_files.h"
#include "modpacks/curseforge/modrinth_fallback.h"
#include "modpacks/install/install_modpack.h"
#include "modpacks/store/folders.h"
#include "modpacks/store/store.h"
#include "platform/fs/files.h"
#include "platform/fs/safe_path.h"

namespace velmora::modpacks {
namespace {

namespace stdfs = std::filesystem;
using ModInfos = std::map<std::uint64_t, CurseForgeModInfo>;

// An exception inside the reader is the failed reading job.
std::expected<CurseForgeArchive, ModpackError> read_archive(const stdfs::path& archive_file,
                                                            const stdfs::path& destination) {
  // Errors the reader returns pass through unchanged; this only converts what it throws, so that
  // the caller has one kind of failure to handle.
  try {
    return read_curseforge_archive(archive_file, destination);
  } catch (const std::exception& failure) {
    return std::unexpected(
        ModpackError::invalid_archive(std::string("échec de lecture de l'archive: ") + failure.what()));
  }
}

// The first primary loader, else the first one; "inconnu" without any.
std::pair<std::string, std::optional<std::string>> manifest_loader(const CurseForgeMinecraft& minecraft) {
  const auto& loaders = minecraft.mod_loaders;
  if (loaders.empty()) return {"inconnu", std::nullopt};
  // With "forge-47.2.0" not primary and "fabric-0.15.0" primary, the second is chosen; with
  // neither marked, the first is.
  const auto primary =
      std::find_if(loaders.begin(), loaders.end(), [](const CurseForgeModLoader& l) { return l.primary; });
  return split_loader_id(primary != loaders.end() ? primary->id : loaders.front().id);
}

// Asks for the downloaded and the missing projects in one request. The missing ones are included
// because their names are what the Modrinth search goes by.
ModInfos fetch_infos(http::Client& client, const CurseForgeApi& api, const ModFiles& mods,
                     const progress::Window& window) {
  progress::emit(window, "Récupération des informations des mods...");
  std::vector<std::uint64_t> ids;
  for (const DownloadedModFile& file : mods.downloaded) ids.push_back(file.project_id);
  ids.insert(ids.end(), mods.missing.begin(), mods.missing.end());
  return fetch_curseforge_mods(client, api, ids);
}

ModpackContentItem curseforge_item(const DownloadedModFile& file, const ModInfos& infos,
                                   const std::optional<FoundSides>& sides) {
  ModpackContentItem item;
  item.id = new_id();
  // The file's display name is a fallback title, replaced below when the project is known.
  // `version_number` keeps the display name either way.
  item.title = file.display_name;
  if (auto info = infos.find(file.project_id); info != infos.end()) {
    item.title = info->second.name;
    item.description = info->second.summary;
    if (info->second.logo) item.icon_url = info->second.logo->url;
  }
  item.project_type = "mod";
  item.filename = file.file_name;
  item.version_number = file.display_name;
  item.source = "curseforge";
  if (sides) {
    item.client_side = sides->client_side;
    item.server_side = sides->server_side;
  }
  return item;
}

std::string final_text(std::size_t unresolved) {
  if (unresolved == 0) return "Modpack importé.";
  return "Modpack importé (" + std::to_string(unresolved) +
         " mod(s) introuvables, même sur Modrinth — à récupérer manuellement).";
}

// The work of one import once the archive is read and its folder named.
class Import {
 public:
  // Holds references to its three arguments, so they must outlive the object; the manifest in
  // particular lives inside the archive result of the caller. The loader is split once here
  // because both the Modrinth lookups and the record use it.
  Import(const services::Services& services, const progress::Window& window,
         const CurseForgeManifest& manifest)
      : services_(services),
        window_(window),
        manifest_(manifest),
        loader_(manifest_loader(manifest.minecraft)) {}

  // The steps depend on each other: the downloads need the mods folder, the detail request needs
  // both lists of projects, and both kinds of item need the details for their names. Downloaded
  // items therefore come before the Modrinth ones in the record.
  std::expected<CurseForgeImportOutcome, ModpackError> run(ModpackFolder& folder) {
    auto made = folder.folder("mods");
    if (!made) return std::unexpected(ModpackError::disk(made.error()));
    const stdfs::path& mods = *made;
    http::Client client;
    const CurseForgeApi api = curseforge_api(services_);
    auto files = fetch_mod_files(api, manifest_.files, mods, window_);
    // This ends the import, whereas projects listed in `missing` let it go on to the Modrinth
    // search.
    if (!files) return std::unexpected(files.error());
    const ModInfos infos = fetch_infos(client, api, *files, window_);

    CurseForgeImportOutcome outcome;
    progress::emit(window_, "Vérification client/serveur sur Modrinth...");
    add_curseforge_items(outcome, files->downloaded, infos);
    if (!files->missing.empty()) progress::emit(window_, "Recherche des mods manquants sur Modrinth...");
    add_modrinth_items(outcome, files->missing, infos, mods);
    progress::emit(window_, final_text(outcome.unresolved_mods.size()));
    return outcome;
  }

  // Leaves the items alone, since `run` has already added them to the same record. The source is
  // "curseforge" for the modpack as a whole, even when some of its mods came from Modrinth.
  void fill(InstalledModpack& record, std::string id, const stdfs::path& folder) const {
    record.id = std::move(id);
    record.title = manifest_.name;
    record.version_number = manifest_.version;
    record.game_version = manifest_.minecraft.version;
    record.loader = loader_.first;
    record.loader_version = loader_.second;
    record.mods_dir = folder.string();
    record.source = "curseforge";
  }

 private:
  // Each downloaded file, its sides looked up on Modrinth under its name.
  void add_curseforge_items(CurseForgeImportOutcome& outcome,
                            const std::vector<DownloadedModFile>& downloaded, const ModInfos& infos) const {
    // The lookups run one after another, one per file. The project's name is preferred for them,
    // and the file's display name stands in when the details could not be fetched.
    for (const DownloadedModFile& file : downloaded) {
      const auto info = infos.find(file.project_id);
      const std::string& name = info != infos.end() ? info->second.name : file.display_name;
      outcome.modpack.items.push_back(curseforge_item(
          file, infos,
          lookup_modrinth_sides(services_.modrinth_api, name, manifest_.minecraft.version, loader_.first)));
    }
  }

  // Each refused project looked for on Modrinth; a failure only leaves it unresolved.
  void add_modrinth_items(CurseForgeImportOutcome& outcome, const std::vector<std::uint64_t>& missing,
                          const ModInfos& infos, const stdfs::path& mods) const {
    for (std::uint64_t project : missing) {
      const auto info = infos.find(project);
      // Without details the numbered text is used both as the search name and, if nothing is
      // found, as the entry shown to the player.
      const std::string name =
          info != infos.end() ? info->second.name : "projet CurseForge #" + std::to_string(project);
      auto found = find_and_download_from_modrinth(services_.modrinth_api, mods, name,
                                                   manifest_.minecraft.version, loader_.first);
      // There are two layers to test: the call may have failed, or it may have succeeded without a
      // match. Both leave the mod unresolved, and the item is moved out only when both are
      // present.
      if (found && *found)
        outcome.modpack.items.push_back(std::move(**found));
      else
        outcome.unresolved_mods.push_back(name);
    }
  }

  const services::Services& services_;
  const progress::Window& window_;
  const CurseForgeManifest& manifest_;
  // The loader's name and, when the id held one, its version.
  std::pair<std::string, std::optional<std::string>> loader_;
};

}  // namespace

json::Value outcome_value(const CurseForgeImportOutcome& outcome) {
  json::Value value = json::Value::object();
  value["modpack"] = modpack_value(outcome.modpack);
  value["unresolved_mods"] = json::Value(outcome.unresolved_mods);
  return value;
}

// Splits at the first dash only: "forge-47.2.0" gives "forge" and "47.2.0", and
// "neoforge-21.1.0-beta" gives "neoforge" and "21.1.0-beta". Without a dash there is no version,
// while a trailing dash gives an empty one.
std::pair<std::string, std::optional<std::string>> split_loader_id(std::string_view id) {
  const std::size_t dash = id.find('-');
  if (dash == std::string_view::npos) return {std::string(id), std::nullopt};
  return {std::string(id.substr(0, dash)), std::string(id.substr(dash + 1))};
}

std::expected<CurseForgeImportOutcome, ModpackError> import_curseforge_zip(const services::Services& services,
                                                                           UnfinishedModpacks& unfinished,
                                                                           const stdfs::path& archive_file,
                                                                           const progress::Window& window) {
  // The id is drawn before the folder exists because the reader measures the override paths
  // against the folder's final location. The same id must then go to `make_folder`, or the check
  // would have been made for another path.
  std::string id = new_id();
  auto archive = read_archive(archive_file, modpacks_dir(unfinished.data_dir()) / id);
  if (!archive) return std::unexpected(archive.error());
  // Made only once the archive has been read, so an archive that is refused leaves no folder
  // behind.
  auto folder = unfinished.make_folder(std::move(id));
  if (!folder) return std::unexpected(ModpackError::disk(folder.error()));
  emit_config_copy_progress(window);
  // The overrides are written before the mods are downloaded, so a damaged override ends the
  // import before any request is sent.
  if (auto written = write_overrides(archive->archive, archive->overrides, folder->folder()); !written)
    return std::unexpected(written.error());

  Import import(services, window, archive->manifest);
  auto outcome = import.run(folder->folder());
  if (!outcome) return outcome;
  import.fill(outcome->modpack, folder->id(), folder->mods_dir());
  // Reached only by a complete import: each error returned after `make_folder` leaves without this
  // call, so the folder is not marked as one to keep.
  folder->keep();
  return outcome;
}

}  // namespace velmora::modpacks
