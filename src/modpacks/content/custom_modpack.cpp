/*
 * Starts an empty modpack by making its folder under a new id and filling a record that describes
 * it. The record is only returned; storing it is left to the caller.
 */
#include "modpacks/content/custom_modpack.h"

#include <utility>

#include "modpacks/store/folders.h"
#include "modpacks/store/store.h"

namespace velmora::modpacks {

std::expected<InstalledModpack, ModpackError> create_custom_modpack(UnfinishedModpacks& unfinished,
                                                                    CustomModpackRequest request) {
  // Made below "modpacks" without following a link, as every modpack folder.
  auto folder = unfinished.make_folder(new_id());
  if (!folder) return std::unexpected(ModpackError::disk(folder.error()));

  InstalledModpack record;
  // The id and `mods_dir` are read back from the folder, so record and disk agree.
  record.id = folder->id();
  record.title = std::move(request.title);
  record.version_number = "personnalisé";
  record.game_version = std::move(request.game_version);
  record.loader = std::move(request.loader);
  record.loader_version = std::move(request.loader_version);
  record.mods_dir = folder->mods_dir().string();
  record.source = "custom";
  // Called last, after the record is complete.
  folder->keep();
  return record;
}

}  // namespace velmora::modpacks
