// Content items added one by one from Modrinth, and the client and server
// sides of a modpack's CurseForge mods looked up on Modrinth by name.
//
// Both commands copy the modpack out of the store at their start and hand
// their result back through the store's operations at their end; the lock is
// never held across a request or a file write. Errors are the French texts
// the page shows: "modpack introuvable" or a ModpackError's text.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "modpacks/store/records.h"

namespace velmora::modpacks {

struct AddItemRequest {
  std::string modpack_id;
  std::string project_id;
  std::string project_type;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> icon_url;
  std::optional<std::string> client_side;
  std::optional<std::string> server_side;
};

// Picks the project's file for the modpack's game version (and its loader
// when the type is exactly "mod"), downloads it into the type's content
// folder and records the item. The picked name must be one plain file name;
// a download answered outside 200-299 is the network error and nothing is
// written or recorded.
std::expected<InstalledModpack, std::string> add_item_to_modpack(AppState& state,
                                                                 const AddItemRequest& request);

// Fills the sides of the modpack's CurseForge mods that have none, one
// Modrinth search per such mod; stores only when something was found.
std::expected<InstalledModpack, std::string> refresh_modpack_side_info(AppState& state,
                                                                       std::string_view modpack_id);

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
