#include "modpacks/content/custom_modpack.h"

#include <filesystem>
#include <utility>

#include "modpacks/store/folders.h"
#include "modpacks/store/store.h"

namespace velmora::modpacks {

std::expected<InstalledModpack, ModpackError> create_custom_modpack(const std::filesystem::path& data_dir,
                                                                    CustomModpackRequest request) {
  InstalledModpack record;
  record.id = new_id();
  // Made below "modpacks" without following a link, as every modpack folder.
  if (auto made = ModpackFolder::make(data_dir, record.id); !made)
    return std::unexpected(ModpackError::disk(made.error()));

  record.title = std::move(request.title);
  record.version_number = "personnalisé";
  record.game_version = std::move(request.game_version);
  record.loader = std::move(request.loader);
  record.loader_version = std::move(request.loader_version);
  record.mods_dir = (modpacks_dir(data_dir) / record.id).string();
  record.source = "custom";
  return record;
}

}  // namespace velmora::modpacks
