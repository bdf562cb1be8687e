#include "modpacks/store/unfinished.h"

#include <thread>
#include <utility>

#include "modpacks/store/store.h"

namespace velmora::modpacks {
namespace {

// The folders right below "modpacks" that hold a record's folder.
std::set<std::string, std::less<>> recorded_folders(const std::filesystem::path& data_dir,
                                                    const std::vector<InstalledModpack>& records) {
  std::set<std::string, std::less<>> names;
  for (const InstalledModpack& record : records) {
    auto steps = own_modpack_steps(record.mods_dir, data_dir);
    if (steps) names.insert(steps->substr(0, steps->find('/')));
  }
  return names;
}

}  // namespace

std::size_t remove_unfinished_modpack_folders(const std::filesystem::path& data_dir,
                                              const std::vector<InstalledModpack>& records,
                                              const fs::StaleTemporaries& rule) {
  const auto recorded = recorded_folders(data_dir, records);
  const auto judged = [&](std::string_view name) {
    return recorded.contains(name) ? fs::MarkedFolder::unmarked : fs::MarkedFolder::removed;
  };
  return fs::remove_stale_marked_folders(modpacks_dir(data_dir), unfinished_mark, judged, rule).removed;
}

std::expected<NewModpackFolder, std::error_code> UnfinishedModpacks::make_folder(std::string id) {
  auto folder = NewModpackFolder::make(data_dir_, std::move(id));
  if (!folder) return folder;
  std::lock_guard guard(mutex_);
  made_.insert(folder->id());
  return folder;
}

std::expected<void, std::string> UnfinishedModpacks::store(ModpackStore& store,
                                                           const InstalledModpack& record) {
  std::lock_guard guard(mutex_);
  if (ended_) return std::unexpected("le lanceur se ferme: le modpack n'a pas été enregistré");
  if (auto added = store.add(record); !added) return std::unexpected(added.error().text());
  remove_unfinished_mark(record.mods_dir, data_dir_);
  made_.erase(record.id);  // a new modpack's folder is named by its id
  return {};
}

void UnfinishedModpacks::end(const ModpackStore& store, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::lock_guard guard(mutex_);
  ended_ = true;
  // The records the file holds are unknown: any folder may be one of theirs.
  if (store.unreadable_file()) return;
  const auto recorded = recorded_folders(data_dir_, store.list());
  const auto judged = [&](std::string_view name) {
    return made_.contains(name) && !recorded.contains(name) ? fs::MarkedFolder::removed
                                                            : fs::MarkedFolder::left;
  };
  // This run's own folders go whatever their age; anyone else's stay.
  const fs::StaleTemporaries any_age{std::chrono::system_clock::time_point::max(), std::chrono::hours(0)};
  for (;;) {
    if (fs::remove_stale_marked_folders(modpacks_dir(data_dir_), unfinished_mark, judged, any_age).left == 0)
      return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    // A running install put a file in the folder during its removal.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace velmora::modpacks
