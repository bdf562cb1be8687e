// A CurseForge project added to an installed modpack as one content item.
//
// The project's newest file for the modpack's game version (and its loader
// for "mod") is downloaded, without the API key, for the content folder of
// its type; mods get their client and server sides from a Modrinth search by
// title. Works on a copy of the modpack's record and gives the file and its
// item to store (content/item_files.h: store_fetched_item).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "modpacks/content/item_files.h"
#include "modpacks/errors/modpack_error.h"
#include "modpacks/store/records.h"
#include "platform/services/services.h"

namespace velmora::modpacks {

struct CurseForgeItemRequest {
  std::uint64_t project_id = 0;  // parse_curseforge_id of what the search gave
  std::string project_type;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> icon_url;
};

// Failures, in the order they are checked (the command checks the id, then
// the record, first): the file request's error, the refused download
// ("fichier .mrpack invalide: téléchargement tiers désactivé par l'auteur pour
// ce fichier"), a file name that is not one plain name (disk), the download
// (network for a failure or a status outside 200-299 or a SHA-1 that differs
// from the API's; disk).
std::expected<FetchedItem, ModpackError> fetch_curseforge_item(const services::Services& services,
                                                               const std::filesystem::path& data_dir,
                                                               const InstalledModpack& modpack,
                                                               const CurseForgeItemRequest& request);

}  // namespace velmora::modpacks
