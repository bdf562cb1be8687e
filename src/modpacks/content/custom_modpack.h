// Custom modpacks: an empty modpack of the user's own, filled later with
// content items.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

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
// included) and gives the record to store (source "custom", version
// "personnalisé", no items). A folder that cannot be made is the disk error.
std::expected<InstalledModpack, ModpackError> create_custom_modpack(const std::filesystem::path& data_dir,
                                                                    CustomModpackRequest request);

}  // namespace velmora::modpacks
