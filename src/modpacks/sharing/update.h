// Bringing an installed shared modpack up to its repository's latest release
// by comparing the release's manifest with the folder's local one.
//
// New and changed files are written; a file the new release dropped is
// removed only while it still has the digest the local manifest recorded (a
// file the user changed stays, and so do files the user added); no path that
// would leave the modpack folder is written, read or removed. Items follow
// their entries. The caller stores the record.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "modpacks/store/records.h"
#include "platform/json/json.h"
#include "platform/services/services.h"
#include "modpacks/sharing/error.h"

namespace velmora::sharing {

struct VelmoraUpdate {
  bool already_up_to_date = false;
  InstalledModpack modpack;  // with its new items and release tag
  std::uint64_t files_changed = 0;
};

// Removes every item with this id, keeping the others' order.
void remove_item_by_id(std::vector<ModpackContentItem>& items, std::string_view id);

Result<VelmoraUpdate> update_velmora_modpack(const Services& services, const InstalledModpack& record);

// {"status":"already_up_to_date"}, or {"status":"updated","modpack":..,"files_changed":n}
// with the stored record.
json::Value outcome_value(const VelmoraUpdate& update, const InstalledModpack& stored);
json::Value up_to_date_value();

}  // namespace velmora::sharing
