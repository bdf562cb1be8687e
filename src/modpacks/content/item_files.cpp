#include "modpacks/content/item_files.h"

#include <system_error>

#include "modpacks/store/store.h"
#include "platform/crypto/digest.h"
#include "platform/fs/safe_path.h"
#include "platform/http/transfer_pool.h"

namespace velmora::modpacks {
std::expected<ItemPlace, ModpackError> place_for(const InstalledModpack& modpack,
                                                 const std::filesystem::path& data_dir,
                                                 std::string_view project_type, std::string_view filename) {
  if (!fs::is_safe_component(filename))
    return std::unexpected(ModpackError::disk("nom de fichier refusé: " + std::string(filename)));
  auto folder = ModpackFolder::open(modpack.mods_dir, data_dir);
  if (!folder) return std::unexpected(ModpackError::disk(folder.error().detail(modpack.mods_dir, data_dir)));
  auto file = folder->file(content_folder(project_type) + "/" + std::string(filename));
  if (!file) return std::unexpected(ModpackError::disk(file.error()));
  return ItemPlace{std::move(*folder), std::move(*file)};
}

std::expected<void, ModpackError> download_to(const std::string& url, const std::filesystem::path& target,
                                              const std::optional<std::string>& sha1,
                                              std::optional<std::uint64_t> size) {
  http::TransferPool pool(1);
  const auto as_digest = [](const std::string& hex) { return crypto::Digest{crypto::Algorithm::sha1, hex}; };
  auto done =
      pool.download(
              http::FileDownload{.url = url, .target = target, .digest = sha1.transform(as_digest), .size = size})
          .get();
  if (!done) return std::unexpected(done.error().as<ModpackError>());
  return {};
}

}  // namespace velmora::modpacks
