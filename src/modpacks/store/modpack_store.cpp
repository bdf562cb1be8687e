#include "modpacks/store/modpack_store.h"

#include <algorithm>
#include <utility>

namespace velmora::modpacks {
namespace {

auto with_id(std::vector<InstalledModpack>& list, std::string_view id) {
  return std::ranges::find(list, id, &InstalledModpack::id);
}

}  // namespace

ModpackStore::ModpackStore(PersistedModpacks loaded) : data_(std::move(loaded)) {}

std::vector<InstalledModpack> ModpackStore::list() const {
  std::lock_guard guard(mutex_);
  return data_.modpacks;
}

std::optional<InstalledModpack> ModpackStore::find(std::string_view id) const {
  std::lock_guard guard(mutex_);
  auto found = std::ranges::find(data_.modpacks, id, &InstalledModpack::id);
  if (found == data_.modpacks.end()) return std::nullopt;
  return *found;
}

std::string ModpackStore::path() const {
  std::lock_guard guard(mutex_);
  return data_.path;
}

void ModpackStore::add(InstalledModpack record) {
  std::lock_guard guard(mutex_);
  data_.modpacks.push_back(std::move(record));
  save_modpacks(data_);
}

std::expected<InstalledModpack, NotFound> ModpackStore::change(std::string_view id, const Change& change) {
  std::lock_guard guard(mutex_);
  auto found = with_id(data_.modpacks, id);
  if (found == data_.modpacks.end()) return std::unexpected(NotFound{});
  if (change(*found)) save_modpacks(data_);
  return *found;
}

std::optional<InstalledModpack> ModpackStore::remove(std::string_view id) {
  std::lock_guard folders(folders_);
  std::lock_guard guard(mutex_);
  auto found = with_id(data_.modpacks, id);
  if (found == data_.modpacks.end()) return std::nullopt;
  InstalledModpack removed = std::move(*found);
  data_.modpacks.erase(found);
  save_modpacks(data_);
  return removed;
}

std::expected<void, NotFound> ModpackStore::while_stored(
    std::string_view id, const std::function<void(const InstalledModpack&)>& work) const {
  std::lock_guard folders(folders_);
  auto record = find(id);  // the list lock, only while the record is copied
  if (!record) return std::unexpected(NotFound{});
  work(*record);
  return {};
}

std::expected<InstalledModpack, NotFound> push_modpack_item(ModpackStore& store, std::string_view modpack_id,
                                                            ModpackContentItem item) {
  return store.change(modpack_id, [&](InstalledModpack& modpack) {
    modpack.items.push_back(std::move(item));
    return true;
  });
}

std::optional<RemovedItem> remove_modpack_item(ModpackStore& store, std::string_view modpack_id,
                                               std::string_view item_id) {
  std::optional<ModpackContentItem> removed;
  auto after = store.change(modpack_id, [&](InstalledModpack& modpack) {
    auto found = std::ranges::find(modpack.items, item_id, &ModpackContentItem::id);
    if (found == modpack.items.end()) return false;
    removed = std::move(*found);
    modpack.items.erase(found);
    return true;
  });
  if (!after || !removed) return std::nullopt;
  return RemovedItem{std::move(*after), std::move(*removed)};
}

std::expected<InstalledModpack, NotFound> apply_side_info(ModpackStore& store, std::string_view modpack_id,
                                                          const std::vector<SideUpdate>& updates) {
  return store.change(modpack_id, [&](InstalledModpack& modpack) {
    for (const SideUpdate& update : updates) {
      auto item = std::ranges::find(modpack.items, update.item_id, &ModpackContentItem::id);
      if (item == modpack.items.end()) continue;
      item->client_side = update.client_side;
      item->server_side = update.server_side;
    }
    return true;
  });
}

}  // namespace velmora::modpacks
