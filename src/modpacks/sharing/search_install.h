// Finding shared modpacks by their repository topic, and installing the
// latest release of one as a new modpack folder.
//
// Neither sends the token. The install writes only the files its manifest
// lists and its archive holds, each under the manifest path, and never a path
// that would leave the new folder (those are passed over) or pass through a
// link in it (the disk error); the archive is downloaded to a temporary file
// beside the folder and read from there. A failed install removes its new
// folder. The caller stores the record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "modpacks/sharing/archive.h"
#include "modpacks/sharing/error.h"
#include "modpacks/sharing/records.h"
#include "modpacks/store/folders.h"
#include "modpacks/store/records.h"
#include "modpacks/store/unfinished.h"
#include "platform/json/fields.h"
#include "platform/services/services.h"

namespace velmora::modpacks::sharing {

inline constexpr std::string_view modpack_topic = "velmora-launcher-modpack";

struct VelmoraSearchResult {
  std::string project_id;  // the repository's "owner/name"
  std::string title;
  std::string description;
  std::optional<std::string> icon_url;
  std::string author;
  std::uint64_t downloads = 0;  // the repository's stars
};
const json::Table<VelmoraSearchResult>& json_table(json::For<VelmoraSearchResult>);

// The search text: the topic alone for a blank query, else the topic, the
// query as given and "in:name,description".
std::string search_text(std::string_view query);
std::vector<VelmoraSearchResult> search_items_to_results(const std::vector<GitHubSearchRepoItem>& items);
// At most one page of 20 hits, in the service's order.
Result<std::vector<VelmoraSearchResult>> search_velmora_modpacks(const services::Services& services,
                                                                 std::string_view query);

struct InstallRequest {
  std::string project_id;  // "owner/name"
  std::string title;
  std::optional<std::string> icon_url;
};

// Every listed file the archive holds written into `folder` under its
// manifest path, one at a time, the folder of each listed path made even
// when the archive lacks the file; the items of the "item" entries, whether
// or not their file came. A path that leads to the unfinished mark's name at
// the top (store/folders.h) is left out, as one leaving the folder is. The
// install's unpacking step.
Result<std::vector<ModpackContentItem>> unpack_velmora_archive(const VelmoraArchive& archive,
                                                               const modpacks::ModpackFolder& folder);

// Installs into a new folder under the data folder's "modpacks" named by a
// fresh id, made through `unfinished` (this run's own until its record is
// stored), and gives the record to store.
Result<InstalledModpack> install_velmora_modpack(const services::Services& services,
                                                 modpacks::UnfinishedModpacks& unfinished,
                                                 const InstallRequest& request);

}  // namespace velmora::modpacks::sharing
