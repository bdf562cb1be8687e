// Bringing an installed shared modpack up to its repository's latest release
// by comparing the release's manifest with the folder's local one.
//
// New and changed files are written; a file the new release dropped is
// removed only while it still has the digest the local manifest recorded (a
// file the user changed stays, and so do files the user added); no path that
// would leave the modpack folder is written, read or removed, and none that
// leads to the unfinished mark's name at its top (store/folders.h) is
// written. Items follow their entries.
//
// The update works on a copy of the record and gives its changes, which the
// command applies onto the record as the store holds it at the end (an item
// added meanwhile stays). Each write into the folder goes through the gate,
// which runs it only while the modpack is still stored: once it is deleted
// the update writes nothing more and fails with "modpack introuvable".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "modpacks/sharing/error.h"
#include "modpacks/store/records.h"
#include "platform/json/json.h"
#include "platform/services/services.h"

namespace velmora::modpacks::sharing {

// One change to the record's items, in the order the update made them.
struct ItemChange {
  enum class Kind { take, remove };
  Kind kind = Kind::take;
  ModpackContentItem item;  // take: in the place of the item with its id, else appended
  std::string item_id;      // remove: every item with this id
};

struct VelmoraUpdate {
  bool already_up_to_date = false;
  std::string release_tag;
  std::vector<ItemChange> item_changes;
  std::uint64_t files_changed = 0;

  // The item changes and the new tag, onto `record` as it stands.
  void apply_to(InstalledModpack& record) const;
};

// Runs one write into the modpack's folder while its record is stored (that
// modpack's folder lock held meanwhile: a deletion is answered at once, and
// the folder goes once the write ends); false, with nothing run, once it is
// gone.
using FolderGate = std::function<bool(const std::function<void()>& write)>;

// The record's folder is reached from the data folder's "modpacks" without
// following a link (a link met is the disk error), and each file is written
// or removed holding only its own folder open.
Result<VelmoraUpdate> update_velmora_modpack(const services::Services& services,
                                             const std::filesystem::path& data_dir,
                                             const InstalledModpack& record, const FolderGate& gate);

// {"status":"already_up_to_date"}, or {"status":"updated","modpack":..,"files_changed":n}
// with the stored record.
json::Value outcome_value(const VelmoraUpdate& update, const InstalledModpack& stored);
json::Value up_to_date_value();

}  // namespace velmora::modpacks::sharing
