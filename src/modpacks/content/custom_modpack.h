// Custom modpacks: an empty modpack of the user's own, filled later with
// content items.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "modpacks/errors/modpack_error.h"
#include "modpacks/store/records.h"

namespace velmora::modpacks {

struct CustomModpackRequest {
  std::string title;
  std::string game_version;
  std::string loader;
  std::optional<std::string> loader_version;
};

// Creates the folder "modpacks/<new id>" in the data folder (parents
// included), then appends the record (source "custom", version
// "personnalisé", no items) to the store and saves it. A folder that cannot
// be made is the disk error, with nothing recorded.
std::expected<InstalledModpack, ModpackError> create_custom_modpack(AppState& state,
                                                                    CustomModpackRequest request);

}  // namespace velmora::modpacks
