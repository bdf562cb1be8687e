// Custom modpacks: an empty modpack of the user's own, filled later with
// content items.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "modpacks/errors/modpack_error.h"
#include "modpacks/store/records.h"
#include "modpacks/store/unfinished.h"

namespace velmora::modpacks {

struct CustomModpackRequest {
  std::string title;
  std::string game_version;
  std::string loader;
  std::optional<std::string> loader_version;
};

// Creates the folder "modpacks/<new id>" in the data folder (parents
// included) through `unfinished`, as the installs make theirs: marked and
// this run's own until UnfinishedModpacks::store stores its record. Gives the
// record to store (source "custom", version "personnalisé", no items). A
// folder that cannot be made is the disk error.
std::expected<InstalledModpack, ModpackError> create_custom_modpack(UnfinishedModpacks& unfinished,
                                                                    CustomModpackRequest request);

}  // namespace velmora::modpacks
