// The installed modpacks as every command reaches them: one list behind its
// lock, saved to "modpacks.json" after each change, and a lock of each
// modpack's own for the writes into its folder.
//
// A command copies the record it works on (`find`), does its network and
// file work without the lock, and hands its result back as a change: a
// function the store applies to the record as it stands then, followed by
// one save. So two commands on one modpack never undo each other's work (an
// item added while an update runs stays), and a change to a modpack deleted
// meanwhile is refused ("modpack introuvable") instead of bringing it back.
// Records handed out are copies (a record owns all its data: a copy is a
// plain value copy).
//
// Changes go one at a time: each is made on a copy of the list and saved
// without the lock the readers take, and the saved copy then takes the list's
// place under that lock. A reader (list, find) never waits for a file write,
// and never sees a change the file does not hold yet: when the save fails,
// the list stays as the file holds it and the change answers the failure.
//
// Writes into a modpack's folder that must not outlive its deletion run
// through `while_stored`, under that modpack's own folder lock: writes into
// one folder run one at a time, and nothing else waits for them. A deletion
// takes the record out of the list at once, even while a write runs in its
// folder; the folder itself is removed once that write ends, on the writer's
// thread, and the writer's next step finds the modpack gone. Locks are taken
// in one order: a folder's lock, then the changes' turn, then the list lock,
// never the other way round.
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
#include <map>
#include <memory>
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
  // How a changed list reaches its file: save_modpacks, or a test's stand-in
  // that holds a save for as long as it needs.
  using Save = std::function<std::expected<void, fs::SaveError>(const PersistedModpacks&)>;

  // The list as start-up read it, with the file's path.
  explicit ModpackStore(PersistedModpacks loaded, Save save = save_modpacks);
  ModpackStore(const ModpackStore&) = delete;
  ModpackStore& operator=(const ModpackStore&) = delete;

  // Changes one record of the copy of the list that becomes the list once
  // saved; gives whether anything changed (the copy is saved only then).
  using Change = std::function<bool(InstalledModpack&)>;
  // What becomes of a removed record's folder, once no write runs in it.
  using FolderRemoval = std::function<void(const InstalledModpack&)>;

  // Copies of every record, in store order.
  std::vector<InstalledModpack> list() const;
  // A copy of the first record with this id (exact), or none.
  std::optional<InstalledModpack> find(std::string_view id) const;
  // The store file's full path.
  std::string path() const;
  // Whether the file stood there at start-up but could not be read, and no
  // save has replaced it since: the list may then lack records it holds.
  bool unreadable_file() const;

  // Appends the record and saves.
  [[nodiscard]] std::expected<void, StoreError> add(InstalledModpack record);
  // Applies `change` to the record with this id as it stands now and saves
  // when it changed something; gives a copy of the record afterwards.
  [[nodiscard]] std::expected<InstalledModpack, StoreError> change(std::string_view id, const Change& change);
  // Takes the record out of the list and saves; gives it. Never waits for a
  // write in its folder: `remove_folder` runs on the record at once when none
  // runs, else when the running one ends (on its thread).
  [[nodiscard]] std::expected<InstalledModpack, StoreError> remove(std::string_view id,
                                                                   FolderRemoval remove_folder = {});
  // Runs `work` on a copy of the record, as long as a record with this id is
  // stored, with that modpack's folder lock held: another write into the same
  // folder waits until it ends, nothing else does. `work` may change the list
  // (change, add, remove) but not call while_stored.
  std::expected<void, NotFound> while_stored(std::string_view id,
                                             const std::function<void(const InstalledModpack&)>& work) const;

 private:
  // The writes into one modpack's folder.
  struct FolderWrites {
    std::mutex running;          // held by the write that runs
    bool busy = false;           // a write runs (read and set under mutex_)
    std::function<void()> left;  // a deletion's folder removal left to that write (under mutex_)
  };
  // One change, in its turn: `edit` makes it on a copy of the list (false:
  // nothing changed, nothing is saved), the copy is saved, then it becomes
  // the list; `swapped` runs under the list lock as it does.
  using Edit = std::function<std::expected<bool, NotFound>(std::vector<InstalledModpack>&)>;
  std::expected<void, StoreError> commit(const Edit& edit, const std::function<void()>& swapped = {});
  // Marks the write done and does what a deletion left to it.
  void end_write(std::string_view id, const std::shared_ptr<FolderWrites>& writes) const;

  const Save save_;
  std::mutex changing_;       // the changes' turn: held from the copy to the swap
  mutable std::mutex mutex_;  // the list (changed only with changing_ held too) and `writes_`
  PersistedModpacks data_;
  mutable std::map<std::string, std::shared_ptr<FolderWrites>, std::less<>> writes_;  // by modpack id
};

// Appends the item to the modpack's items, saves, gives the modpack as it
// now stands.
[[nodiscard]] std::expected<InstalledModpack, StoreError> push_modpack_item(ModpackStore& store,
                                                                            std::string_view modpack_id,
                                                                            ModpackContentItem item);

struct RemovedItem {
  InstalledModpack modpack;  // as it now stands
  ModpackContentItem item;   // the item taken out
};

// Takes the first item with this id out of the modpack's items and saves;
// not found, with nothing saved, when the modpack or the item is unknown. The
// item's file is the caller's to delete (folders.h: delete_item_file).
[[nodiscard]] std::expected<RemovedItem, StoreError> remove_modpack_item(ModpackStore& store,
                                                                         std::string_view modpack_id,
                                                                         std::string_view item_id);

// Sets both sides of each named item (none clears; the later update of one
// item wins; an unknown item id is dropped), saves even when nothing matched,
// gives the modpack as it now stands.
[[nodiscard]] std::expected<InstalledModpack, StoreError> apply_side_info(
    ModpackStore& store, std::string_view modpack_id, const std::vector<SideUpdate>& updates);

}  // namespace velmora::modpacks
