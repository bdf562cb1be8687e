/*
 * Holds the installed modpacks in memory in step with their saved form, and lets one write at a
 * time run in each modpack's folder. Every change goes through commit, which edits a copy, saves
 * it and only then swaps it in, so readers wait for the swap but not for the disk. while_stored
 * and remove meet in writes_: a removal that finds a write under way leaves the folder's deletion
 * to end_write. Where locks nest, changing_ or a folder's `running` is taken before mutex_.
 */
#include "modpacks/store/modpack_store.h"

#include <algorithm>
#include <utility>

namespace velmora::modpacks {
namespace {

// A template so that constant and changeable lists share it; an unknown id gives end(), a repeated
// one its first record.
template <class List>
auto with_id(List& list, std::string_view id) {
  return std::ranges::find(list, id, &InstalledModpack::id);
}

}  // namespace

ModpackStore::ModpackStore(PersistedModpacks loaded, Save save)
    : save_(std::move(save)), data_(std::move(loaded)) {}

std::vector<InstalledModpack> ModpackStore::list() const {
  std::lock_guard guard(mutex_);
  return data_.modpacks;
}

std::optional<InstalledModpack> ModpackStore::find(std::string_view id) const {
  std::lock_guard guard(mutex_);
  auto found = with_id(data_.modpacks, id);
  if (found == data_.modpacks.end()) return std::nullopt;
  return *found;
}

std::string ModpackStore::path() const {
  std::lock_guard guard(mutex_);
  return data_.path;
}

bool ModpackStore::unreadable_file() const {
  std::lock_guard guard(mutex_);
  return data_.unreadable;
}

// `swapped` runs under the same hold of mutex_ as the swap, so no reader sees the new list before
// it has run. It is skipped when the edit fails, changes nothing or cannot be saved.
std::expected<void, StoreError> ModpackStore::commit(const Edit& edit, const std::function<void()>& swapped) {
  std::lock_guard turn(changing_);
  PersistedModpacks next;
  // A copy that memory cannot hold fails the change as its save would.
  auto saved = fs::unless_out_of_memory([&]() -> std::expected<bool, StoreError> {
    // Only a change in its turn replaces the list: it is read here without the readers' lock.
    next = data_;
    auto changed = edit(next.modpacks);
    if (!changed) return std::unexpected(changed.error());
    if (!*changed) return false;
    // Saved before the swap: on a failure `next` is dropped, and memory still shows the list as it
    // was before the edit.
    if (auto written = save_(next); !written) return std::unexpected(written.error());
    return true;
  });
  if (!saved) return std::unexpected(saved.error());
  if (!*saved) return {};
  next.unreadable = false;  // the file now holds this list
  std::lock_guard guard(mutex_);
  data_ = std::move(next);
  if (swapped) swapped();
  return {};
}

std::expected<void, StoreError> ModpackStore::add(InstalledModpack record) {
  return commit([&](std::vector<InstalledModpack>& list) -> std::expected<bool, NotFound> {
    list.push_back(std::move(record));
    return true;
  });
}

std::expected<InstalledModpack, StoreError> ModpackStore::change(std::string_view id, const Change& change) {
  InstalledModpack after;
  auto done = commit([&](std::vector<InstalledModpack>& list) -> std::expected<bool, NotFound> {
    auto found = with_id(list, id);
    if (found == list.end()) return std::unexpected(NotFound{});
    // A callback that answers false must leave the record as it found it: its edits would not be
    // saved or swapped in, yet `after` would still show them.
    const bool changed = change(*found);
    after = *found;
    return changed;
  });
  if (!done) return std::unexpected(done.error());
  return after;
}

std::expected<InstalledModpack, StoreError> ModpackStore::remove(std::string_view id,
                                                                 FolderRemoval remove_folder) {
  InstalledModpack removed;
  bool left_to_write = false;
  auto done = commit(
      [&](std::vector<InstalledModpack>& list) -> std::expected<bool, NotFound> {
        auto found = with_id(list, id);
        if (found == list.end()) return std::unexpected(NotFound{});
        // This empties the record in commit's copy only, so a failed save leaves the stored one
        // whole.
        removed = std::move(*found);
        list.erase(found);
        return true;
      },
      [&] {
        auto writes = writes_.find(id);
        if (writes == writes_.end()) return;
        // `busy` is read under mutex_, the lock under which while_stored looks up the record and
        // sets it. Either this removal sees the running write, or that write finds the record
        // gone.
        if (writes->second->busy) {
          // Captured by copy, since remove() has returned by the time the write ends and runs
          // this.
          writes->second->left = [remove_folder, removed] {
            if (remove_folder) remove_folder(removed);
          };
          left_to_write = true;
          return;
        }
        writes_.erase(writes);
      });
  if (!done) return std::unexpected(done.error());
  // No write runs in the folder, and none starts: the record is gone.
  if (!left_to_write && remove_folder) remove_folder(removed);
  return removed;
}

std::expected<void, NotFound> ModpackStore::while_stored(
    std::string_view id, const std::function<void(const InstalledModpack&)>& work) const {
  // Shared, so the lock being waited on survives when remove() takes the entry out of the map.
  std::shared_ptr<FolderWrites> writes;
  {
    std::lock_guard guard(mutex_);
    // Checked before the slot is made, so unknown ids leave no entries behind.
    if (with_id(data_.modpacks, id) == data_.modpacks.end()) return std::unexpected(NotFound{});
    auto& slot = writes_[std::string(id)];
    if (!slot) slot = std::make_shared<FolderWrites>();
    writes = slot;
  }
  // Waited for without mutex_: the running write needs mutex_ in end_write to finish, so holding
  // it here would block both for good.
  std::lock_guard one_at_a_time(writes->running);
  auto record = [&]() -> std::optional<InstalledModpack> {
    std::lock_guard guard(mutex_);
    auto found = with_id(data_.modpacks, id);
    if (found == data_.modpacks.end()) return std::nullopt;
    writes->busy = true;
    return *found;
  }();
  // Deleted while this write waited for the one before.
  if (!record) return std::unexpected(NotFound{});
  // A write that throws must still clear `busy` and run a deletion left to it, or the removed
  // modpack's folder would stay on disk.
  try {
    work(*record);
  } catch (...) {
    end_write(id, writes);
    throw;
  }
  end_write(id, writes);
  return {};
}

void ModpackStore::end_write(std::string_view id, const std::shared_ptr<FolderWrites>& writes) const {
  std::function<void()> left;
  {
    std::lock_guard guard(mutex_);
    writes->busy = false;
    left = std::exchange(writes->left, {});
    // The entry goes only when a removal was left to this write; otherwise it stays for the
    // modpack's next one.
    if (auto slot = writes_.find(id); left && slot != writes_.end() && slot->second == writes)
      writes_.erase(slot);
  }
  // With the folder lock still held: the next write waiting for it finds the modpack gone.
  if (left) left();
}

std::expected<InstalledModpack, StoreError> push_modpack_item(ModpackStore& store,
                                                              std::string_view modpack_id,
                                                              ModpackContentItem item) {
  return store.change(modpack_id, [&](InstalledModpack& modpack) {
    modpack.items.push_back(std::move(item));
    return true;
  });
}

std::expected<RemovedItem, StoreError> remove_modpack_item(ModpackStore& store, std::string_view modpack_id,
                                                           std::string_view item_id) {
  // Also tells the two outcomes apart: a missing item makes the callback answer false, which the
  // store takes as a success without a save, so an empty `removed` becomes NotFound below.
  std::optional<ModpackContentItem> removed;
  auto after = store.change(modpack_id, [&](InstalledModpack& modpack) {
    auto found = std::ranges::find(modpack.items, item_id, &ModpackContentItem::id);
    if (found == modpack.items.end()) return false;
    removed = std::move(*found);
    modpack.items.erase(found);
    return true;
  });
  if (!after) return std::unexpected(after.error());
  if (!removed) return std::unexpected(NotFound{});
  return RemovedItem{std::move(*after), std::move(*removed)};
}

std::expected<InstalledModpack, StoreError> apply_side_info(ModpackStore& store, std::string_view modpack_id,
                                                            const std::vector<SideUpdate>& updates) {
  return store.change(modpack_id, [&](InstalledModpack& modpack) {
    for (const SideUpdate& update : updates) {
      auto item = std::ranges::find(modpack.items, update.item_id, &ModpackContentItem::id);
      // An item deleted since the update was prepared is passed over, and the others are still
      // applied.
      if (item == modpack.items.end()) continue;
      item->client_side = update.client_side;
      item->server_side = update.server_side;
    }
    // Answers true even when no item matched, so the list is saved in each case.
    return true;
  });
}

}  // namespace velmora::modpacks
