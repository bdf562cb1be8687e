#include "modpacks/store/unfinished.h"

#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "modpacks/store/store.h"

namespace velmora::modpacks {
namespace {

using Names = std::set<std::string, std::less<>>;

// The folder right below "modpacks" that holds the folder a record names by
// `mods_dir`, when it is one of the launcher's own.
void add_named_folder(Names& names, const std::string& mods_dir, const std::filesystem::path& data_dir) {
  auto steps = own_modpack_steps(mods_dir, data_dir);
  if (steps) names.insert(steps->substr(0, steps->find('/')));
}

// The folders right below "modpacks" that hold a record's folder.
Names recorded_folders(const std::filesystem::path& data_dir, const std::vector<InstalledModpack>& records) {
  Names names;
  for (const InstalledModpack& record : records) add_named_folder(names, record.mods_dir, data_dir);
  return names;
}

}  // namespace

std::size_t remove_unfinished_modpack_folders(const std::filesystem::path& data_dir,
                                              const std::vector<InstalledModpack>& records,
                                              const fs::StaleTemporaries& rule,
                                              const std::function<KeptCopies()>& kept_copies) {
  const Names recorded = recorded_folders(data_dir, records);
  // Read at the first marked folder: most starts find none, and a copy may be as large as a store.
  std::optional<KeptCopies> kept;
  Names named_by_copies;
  const auto judged = [&](std::string_view name) {
    if (!kept) {
      kept = kept_copies ? kept_copies() : KeptCopies{};
      for (const std::string& mods_dir : kept->mods_dirs)
        add_named_folder(named_by_copies, mods_dir, data_dir);
    }
    // A copy that could not be read may name any folder.
    if (kept->unreadable) return fs::MarkedFolder::left;
    if (recorded.contains(name)) return fs::MarkedFolder::unmarked;
    // No store names it: its record may come back from the copy.
    if (named_by_copies.contains(name)) return fs::MarkedFolder::left;
    return fs::MarkedFolder::removed;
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
