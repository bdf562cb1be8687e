// The installed modpacks as every command reaches them: one list behind its
// lock, saved to "modpacks.json" after each change, and a second lock for
// the writes into their folders.
//
// A command copies the record it works on (`find`), does its network and
// file work without the lock, and hands its result back as a change: a
// function the store applies to the record as it stands then, under the lock,
// followed by one save. So two commands on one modpack never undo each
// other's work (an item added while an update runs stays), and a change to a
// modpack deleted meanwhile is refused ("modpack introuvable") instead of
// bringing it back. Records handed out are copies (a record owns all its
// data: a copy is a plain value copy).
//
// Writes into a modpack's folder that must not outlive its deletion run
// through `while_stored`. They hold the store's folder lock, not the list's:
// a long write (an update extracting a large file) keeps a deletion waiting
// but never the commands that only read or change the list. The folder lock
// is always taken before the list lock, never the other way round.
//
//   ModpackStore& store = state.modpacks;
//   auto modpack = store.find(id);
//   if (!modpack) return not_found;
//   auto item = fetch_item(*modpack);                  // no lock held
//   auto stored = store.change(id, [&](InstalledModpack& current) {
//     current.velmora_release_tag = tag;               // onto the record as it stands
//     return true;
//   });
#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modpacks/store/records.h"
#include "modpacks/store/store.h"

namespace velmora::modpacks {

class ModpackStore {
 public:
  // The list as start-up read it, with the file's path.
  explicit ModpackStore(PersistedModpacks loaded);
  ModpackStore(const ModpackStore&) = delete;
  ModpackStore& operator=(const ModpackStore&) = delete;

  // Changes one stored record in place; gives whether anything changed (the
  // store is saved only then).
  using Change = std::function<bool(InstalledModpack&)>;

  // Copies of every record, in store order.
  std::vector<InstalledModpack> list() const;
  // A copy of the first record with this id (exact), or none.
  std::optional<InstalledModpack> find(std::string_view id) const;
  // The store file's full path.
  std::string path() const;

  // Appends the record and saves.
  void add(InstalledModpack record);
  // Applies `change` to the record with this id as it stands now and saves
  // when it changed something; gives a copy of the record afterwards.
  std::expected<InstalledModpack, NotFound> change(std::string_view id, const Change& change);
  // Takes the record out of the list and saves; gives it, or none when no
  // record has this id. Waits for a write of while_stored that runs.
  std::optional<InstalledModpack> remove(std::string_view id);
  // Runs `work` on a copy of the record, as long as a record with this id is
  // stored, with the folder lock held: a deletion waits until it ends, the
  // other operations do not. `work` may change the list (change, add) but
  // not call while_stored or remove.
  std::expected<void, NotFound> while_stored(std::string_view id,
                                             const std::function<void(const InstalledModpack&)>& work) const;

 private:
  mutable std::mutex folders_;  // the modpacks' folders: taken before mutex_
  mutable std::mutex mutex_;    // the list and its file
  PersistedModpacks data_;
};

// Appends the item to the modpack's items, saves, gives the modpack as it
// now stands.
std::expected<InstalledModpack, NotFound> push_modpack_item(ModpackStore& store, std::string_view modpack_id,
                                                            ModpackContentItem item);

struct RemovedItem {
  InstalledModpack modpack;  // as it now stands
  ModpackContentItem item;   // the item taken out
};

// Takes the first item with this id out of the modpack's items and saves;
// none, with nothing saved, when the modpack or the item is unknown. The
// item's file is the caller's to delete (folders.h: delete_item_file).
std::optional<RemovedItem> remove_modpack_item(ModpackStore& store, std::string_view modpack_id,
                                               std::string_view item_id);

// Sets both sides of each named item (none clears; the later update of one
// item wins; an unknown item id is dropped), saves even when nothing matched,
// gives the modpack as it now stands.
std::expected<InstalledModpack, NotFound> apply_side_info(ModpackStore& store, std::string_view modpack_id,
                                                          const std::vector<SideUpdate>& updates);

}  // namespace velmora::modpacks
