#include "modpacks/content/custom_modpack.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "modpacks/store/store.h"

namespace velmora::modpacks {

std::expected<InstalledModpack, ModpackError> create_custom_modpack(const std::filesystem::path& data_dir,
                                                                    CustomModpackRequest request) {
  InstalledModpack record;
  record.id = new_id();
  const std::filesystem::path folder = modpacks_dir(data_dir) / record.id;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(ModpackError::disk(error));

  record.title = std::move(request.title);
  record.version_number = "personnalisé";
  record.game_version = std::move(request.game_version);
  record.loader = std::move(request.loader);
  record.loader_version = std::move(request.loader_version);
  record.mods_dir = folder.string();
  record.source = "custom";
  return record;
}

}  // namespace velmora::modpacks
