/*
 * Runs a Modrinth install as one straight sequence in which each step needs the result of an
 * earlier one: version list, archive on disk, new folder, parsed contents, overrides, index files,
 * record. The scratch archive and the new folder are locals of install_modpack, so an early return
 * lets go of both. The first step that fails ends the run with its error. Storing the returned
 * record is left to the caller.
 */
#include "modpacks/install/install_modpack.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "modpacks/install/index_downloads.h"
#include "modpacks/modrinth/client.h"
#include "modpacks/mrpack/archive.h"
#include "modpacks/mrpack/items.h"
#include "modpacks/store/folders.h"
#include "modpacks/store/store.h"
#include "platform/fs/safe_path.h"
#include "platform/fs/scratch_file.h"
#include "platform/http/client.h"
#include "platform/http/file_stream.h"

namespace velmora::modpacks {
namespace {

// The archive read from disk; an exception inside the reader is the failed
// reading job.
std::expected<std::pair<zip::Archive, MrpackContents>, ModpackError> read_archive(
    const std::filesystem::path& path, const std::filesystem::path& destination) {
  // The readers report their own failures through std::expected; the catch is for what is thrown
  // besides, such as std::bad_alloc, which would otherwise leave the install as an exception.
  try {
    auto archive = open_mrpack_file(path);
    if (!archive) return std::unexpected(archive.error());
    auto contents = read_mrpack_archive(*archive, destination);
    if (!contents) return std::unexpected(contents.error());
    // The archive travels with its contents because an override holds only an entry index and a
    // path: write_overrides still reads the bytes from this archive.
    return std::pair{std::move(*archive), std::move(*contents)};
  } catch (const std::exception& failure) {
    return std::unexpected(
        ModpackError::invalid_archive(std::string("échec de lecture de l'archive: ") + failure.what()));
  }
}

}  // namespace

std::expected<void, ModpackError> fetch_modpack_archive(http::Client& client, const std::string& url,
                                                        std::optional<std::uint64_t> size,
                                                        const fs::ScratchFile& file) {
  std::error_code error;
  // A folder that already exists leaves `error` clear, so only a real failure to make it ends
  // here.
  std::filesystem::create_directories(file.path().parent_path(), error);
  if (error) return std::unexpected(ModpackError::disk(error));
  auto streamed = http::stream_to_file(client, {"GET", url, {}, {}}, {file.path(), size});
  if (!streamed) return std::unexpected(streamed.error().as<ModpackError>());
  return {};
}

void emit_config_copy_progress(const progress::Window& window) {
  progress::emit(window, "Copie des fichiers de configuration...");
}

std::expected<InstalledModpack, ModpackError> install_modpack(const services::Services& services,
                                                              UnfinishedModpacks& unfinished,
                                                              const progress::Window& window,
                                                              const InstallRequest& request) {
  progress::emit(window, "Récupération des versions du modpack...");
  auto versions =
      fetch_project_versions(services.modrinth_api, request.project_id, std::nullopt, std::nullopt);
  if (!versions) return std::unexpected(versions.error());
  auto picked = pick_first_version_file(*versions);
  if (!picked) return std::unexpected(picked.error());

  progress::emit(window, "Téléchargement de l'archive .mrpack...");
  InstalledModpack record;
  // Drawn before the download because it names both the scratch archive and the folder: "abc"
  // gives "abc.mrpack", then the folder for "abc".
  record.id = new_id();
  const std::filesystem::path root = modpacks_dir(unfinished.data_dir());
  // On disk beside the modpack folders for as long as the install reads it.
  const fs::ScratchFile archive_file(root / (record.id + ".mrpack"));
  http::Client client;
  if (auto fetched = fetch_modpack_archive(client, picked->url, picked->size, archive_file); !fetched)
    return std::unexpected(fetched.error());

  // Made only once the archive is on disk, so a failed download has no folder to remove.
  auto folder = unfinished.make_folder(record.id);
  if (!folder) return std::unexpected(ModpackError::disk(folder.error()));

  // The folder is passed only to measure path lengths; reading writes nothing into it.
  auto archive = read_archive(archive_file.path(), folder->mods_dir());
  if (!archive) return std::unexpected(archive.error());
  const MrpackContents& contents = archive->second;

  emit_config_copy_progress(window);
  // Overrides must be in place before the index files, because download_index_files skips an
  // occupied path. If both give "config/a.toml", the override stays and nothing is fetched for
  // that entry.
  if (auto written = write_overrides(archive->first, contents.overrides, folder->folder()); !written)
    return std::unexpected(written.error());
  if (auto fetched = download_index_files(contents.index.files, folder->folder(), window); !fetched)
    return std::unexpected(fetched.error());

  const DetectedLoader loader = detect_mrpack_loader(contents.index.dependencies);
  record.modrinth_project_id = request.project_id;
  record.title = request.title;
  record.icon_url = request.icon_url;
  record.version_number = picked->version_number;
  record.game_version = mrpack_game_version(contents.index.dependencies);
  record.loader = loader.loader;
  record.loader_version = loader.version;
  record.mods_dir = folder->mods_dir().string();
  record.source = "modrinth";
  // Receives the whole index list, including the entries download_index_files passed over.
  record.items = items_from_mrpack(contents.index.files);

  progress::emit(window, "Modpack installé.");
  // Reached only when every step above has succeeded; an earlier call would leave a half-filled
  // folder behind a later failure.
  folder->keep();
  return record;
}

}  // namespace velmora::modpacks
