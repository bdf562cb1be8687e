// Content items added one by one from Modrinth, and the client and server
// sides of a modpack's CurseForge mods looked up on Modrinth by name.
//
// Both work on a copy of the modpack's record and give what the command
// stores: a new item with its file (store_fetched_item) or side updates
// (apply_side_info).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modpacks/content/item_files.h"
#include "modpacks/errors/modpack_error.h"
#include "modpacks/store/records.h"
#include "modpacks/store/store.h"
#include "platform/services/services.h"

namespace velmora::modpacks {

struct AddItemRequest {
  std::string project_id;
  std::string project_type;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> icon_url;
  std::optional<std::string> client_side;
  std::optional<std::string> server_side;
};

// Picks the project's file for the modpack's game version (and its loader
// when the type is exactly "mod"), downloads it (item_files.h) and gives it
// with the item for it (source "modrinth", a new id). The picked name must be
// one plain file name; a download answered outside 200-299 is the network
// error and nothing is kept.
std::expected<FetchedItem, ModpackError> fetch_modrinth_item(const services::Services& services,
                                                             const std::filesystem::path& data_dir,
                                                             const InstalledModpack& modpack,
                                                             const AddItemRequest& request);

// The sides of the modpack's CurseForge mods that have none, one Modrinth
// search per such mod; only the mods for which something was found.
std::vector<SideUpdate> find_missing_sides(std::string_view api, const InstalledModpack& modpack);

struct FoundSides {
  std::optional<std::string> client_side;
  std::optional<std::string> server_side;
  friend bool operator==(const FoundSides&, const FoundSides&) = default;
};

// The sides of the first mod hit whose title matches `name`; none when the
// search fails or nothing matches.
std::optional<FoundSides> lookup_modrinth_sides(std::string_view api, std::string_view name,
                                                const std::optional<std::string>& game_version,
                                                const std::optional<std::string>& loader);

// Equal once Unicode white space is trimmed from both ends, ASCII letters
// compared without case; nothing else is folded.
bool titles_match(std::string_view a, std::string_view b);

}  // namespace velmora::modpacks
