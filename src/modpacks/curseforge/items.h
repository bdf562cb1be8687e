// A CurseForge project added to an installed modpack as one content item.
//
// The project's newest file for the modpack's game version (and its loader
// for "mod") is downloaded into the content folder of its type, without the
// API key; mods get their client and server sides from a Modrinth search by
// title. The store is locked only to copy the modpack and to append the item.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "modpacks/store/records.h"

namespace velmora::modpacks {

struct CurseForgeItemRequest {
  std::string modpack_id;
  std::string project_id;  // decimal, as the search gave it
  std::string project_type;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> icon_url;
};

// Failures, in the order they are checked: "id de mod CurseForge invalide",
// "modpack introuvable", the file request's error, the refused download
// ("fichier .mrpack invalide: téléchargement tiers désactivé par l'auteur pour
// ce fichier"), a file name that is not one plain name (disk), the download
// (network for a failure or a status outside 200-299 or a SHA-1 that differs
// from the API's; disk), the store step.
std::expected<InstalledModpack, std::string> add_curseforge_item_to_modpack(
    AppState& state, const CurseForgeItemRequest& request);

}  // namespace velmora::modpacks
