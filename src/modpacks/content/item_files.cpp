/*
 * Brings one item's file from a URL into a modpack. check_item_place looks at the target before
 * anything is fetched, download_item_file streams into a scratch file that owns the bytes, and
 * store_fetched_item moves them into place and saves the item while the modpack is held as stored.
 * Folder and place are resolved again in that last step, because the disk may have changed during
 * the download. Errors from the file system become the disk error.
 */
#include "modpacks/content/item_files.h"

#include <system_error>
#include <utility>

#include "modpacks/store/folders.h"
#include "modpacks/store/store.h"
#include "platform/crypto/digest.h"
#include "platform/fs/safe_path.h"
#include "platform/http/transfer_pool.h"

namespace velmora::modpacks {
namespace {

// The file moved into place and the item appended; run while the modpack is
// stored. The file waits beside its place under a temporary name until the
// item is saved, so that a failed save leaves no file of it, and a file of
// that name already there stays.
std::expected<InstalledModpack, ModpackError> put_in_place(ModpackStore& store,
                                                           const std::filesystem::path& data_dir,
                                                           const InstalledModpack& modpack,
                                                           const FetchedItem& fetched) {
  auto folder = ModpackFolder::open(modpack.mods_dir, data_dir);
  if (!folder) return std::unexpected(ModpackError::disk(folder.error().detail(modpack.mods_dir, data_dir)));
  auto place = folder->place_file(item_relative_path(fetched.item));
  if (!place) return std::unexpected(ModpackError::disk(place.error()));
  // Staged next to the final place, so the last step is a rename within one folder and not a copy.
  // Being a local scratch file, it covers the early returns below.
  const fs::ScratchFile staged(place->path);
  std::error_code error;
  std::filesystem::rename(fetched.file.path(), staged.path(), error);
  if (error) return std::unexpected(ModpackError::disk(error));
  // The item is saved between the two renames: if saving fails, the file under the final name has
  // not been touched yet.
  auto stored = push_modpack_item(store, modpack.id, fetched.item);
  if (!stored) return std::unexpected(stored.error());
  std::filesystem::rename(staged.path(), place->path, error);
  // The item is already saved at this point, so it is taken out again; otherwise the record would
  // list a file that never reached its place. The result of the removal is ignored and the
  // rename's error is the one reported.
  if (error) {
    (void)remove_modpack_item(store, modpack.id, fetched.item.id);
    return std::unexpected(ModpackError::disk(error));
  }
  return std::move(*stored);
}

}  // namespace

std::expected<void, ModpackError> check_item_place(const InstalledModpack& modpack,
                                                   const std::filesystem::path& data_dir,
                                                   std::string_view project_type, std::string_view filename) {
  // Comes first because the name is joined into a path further down; a name with a folder
  // separator must not get that far.
  if (!fs::is_safe_component(filename))
    return std::unexpected(ModpackError::disk("nom de fichier refusé: " + std::string(filename)));
  auto folder = ModpackFolder::open(modpack.mods_dir, data_dir);
  if (!folder) return std::unexpected(ModpackError::disk(folder.error().detail(modpack.mods_dir, data_dir)));
  // The content folder is made only when the file is put in place.
  auto place = folder->existing_place(content_folder(project_type) + "/" + std::string(filename));
  // A missing file or content folder is the normal case for a new item and passes. Any other error
  // means the place cannot be used.
  if (!place && place.error() != std::errc::no_such_file_or_directory)
    return std::unexpected(ModpackError::disk(place.error()));
  return {};
}

std::expected<void, ModpackError> download_to(const std::string& url, const std::filesystem::path& target,
                                              const std::optional<std::string>& sha1,
                                              std::optional<std::uint64_t> size) {
  http::TransferPool pool(1);
  // Applied through transform, so without a SHA-1 the download carries no digest at all.
  const auto as_digest = [](const std::string& hex) { return crypto::Digest{crypto::Algorithm::sha1, hex}; };
  // get() blocks until the transfer has ended, so the pool, made for this one file, has no work
  // left when it goes out of scope.
  auto done =
      pool.download(http::FileDownload{
                        .url = url, .target = target, .digest = sha1.transform(as_digest), .size = size})
          .get();
  if (!done) return std::unexpected(done.error().as<ModpackError>());
  return {};
}

std::expected<fs::ScratchFile, ModpackError> download_item_file(const std::filesystem::path& data_dir,
                                                                const std::string& url,
                                                                const std::optional<std::string>& sha1,
                                                                std::optional<std::uint64_t> size) {
  // The new id in the name keeps downloads running at the same time apart. The scratch file exists
  // before the transfer starts, so a failed download is covered by its cleanup too.
  fs::ScratchFile file(modpacks_dir(data_dir) / (new_id() + ".item"));
  if (auto done = download_to(url, file.path(), sha1, size); !done) return std::unexpected(done.error());
  return file;
}

std::expected<InstalledModpack, ModpackError> store_fetched_item(ModpackStore& store,
                                                                 const std::filesystem::path& data_dir,
                                                                 std::string_view modpack_id,
                                                                 FetchedItem fetched) {
  // Carries the result out of the callback. Until the callback runs it holds an empty modpack that
  // looks like success, which is why `ran` must be tested before `stored` is returned.
  std::expected<InstalledModpack, ModpackError> stored;
  auto ran = store.while_stored(modpack_id, [&](const InstalledModpack& modpack) {
    stored = put_in_place(store, data_dir, modpack, fetched);
  });
  if (!ran) return std::unexpected(ran.error());
  return stored;
}

}  // namespace velmora::modpacks
