#include "modpacks/store/unfinished.h"

#include <set>
#include <thread>
#include <utility>

#include "modpacks/store/folders.h"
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

fs::MarkedFolders sweep(const std::filesystem::path& data_dir, const std::vector<InstalledModpack>& records,
                        const fs::StaleTemporaries& rule) {
  const auto recorded = recorded_folders(data_dir, records);
  return fs::remove_stale_marked_folders(
      modpacks_dir(data_dir), unfinished_mark,
      [&](std::string_view name) { return recorded.find(name) != recorded.end(); }, rule);
}

}  // namespace

std::size_t remove_unfinished_modpack_folders(const std::filesystem::path& data_dir,
                                              const std::vector<InstalledModpack>& records,
                                              const fs::StaleTemporaries& rule) {
  return sweep(data_dir, records, rule).removed;
}

std::expected<void, std::string> UnfinishedModpacks::store(ModpackStore& store,
                                                           const InstalledModpack& record) {
  std::lock_guard guard(mutex_);
  if (ended_) return std::unexpected("le lanceur se ferme: le modpack n'a pas été enregistré");
  if (auto added = store.add(record); !added) return std::unexpected(added.error().text());
  remove_unfinished_mark(record.mods_dir, data_dir_);
  return {};
}

void UnfinishedModpacks::end(const ModpackStore& store, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::lock_guard guard(mutex_);
  ended_ = true;
  const std::vector<InstalledModpack> records = store.list();
  // Every mark counts, whatever its age: the folders' lock keeps any other
  // launcher off these folders, so no install of another process runs.
  const fs::StaleTemporaries any_age{std::chrono::system_clock::time_point::max(), std::chrono::hours(0)};
  for (;;) {
    if (sweep(data_dir_, records, any_age).left == 0) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    // A running install put a file in the folder during its removal.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace velmora::modpacks
