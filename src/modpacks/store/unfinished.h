// New modpacks' folders between their making and their record's save.
//
// A new modpack's folder holds the unfinished mark (folders.h) from its making
// until its record is stored, so whatever stops an install before then (a
// kill, a crash, a power cut, the end of the run) leaves a folder known as the
// launcher's unfinished work, never one that no start removes:
//   - a start removes each marked folder below "modpacks" that no record
//     names once its mark is a day old (a younger one may be an install still
//     running in another process, as for temporary files), and only takes the
//     mark out of a folder that a record names (the run stopped between the
//     save and the mark's removal);
//   - the end of a run (its window closed, SIGTERM, SIGINT or SIGHUP) removes
//     at once every marked folder that no record names, the folders of the
//     installs still running included, and no record is stored after it.
// A folder without the mark, and one a record names, is never removed.
// An update writes into a folder that has its record: it is never marked.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "modpacks/store/modpack_store.h"
#include "modpacks/store/records.h"
#include "platform/fs/stale_temporaries.h"

namespace velmora::modpacks {

// The start's sweep of the data folder's "modpacks", `records` as start-up
// read them; gives how many folders were removed.
std::size_t remove_unfinished_modpack_folders(const std::filesystem::path& data_dir,
                                              const std::vector<InstalledModpack>& records,
                                              const fs::StaleTemporaries& rule);

// The one gate between the installs' record saves and the end of the run.
class UnfinishedModpacks {
 public:
  explicit UnfinishedModpacks(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}
  UnfinishedModpacks(const UnfinishedModpacks&) = delete;
  UnfinishedModpacks& operator=(const UnfinishedModpacks&) = delete;

  // Appends the new record to the store (saved) and then takes its folder's
  // mark away. Once the run has ended, nothing is stored: "le lanceur se
  // ferme: le modpack n'a pas été enregistré". A failed save answers its text.
  std::expected<void, std::string> store(ModpackStore& store, const InstalledModpack& record);

  // The end of the run: from now on no record is stored, and every marked
  // folder that no record names is removed, again while an install still
  // writes into one, for at most `limit`.
  void end(const ModpackStore& store, std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;  // held for a record's save and for the end
  bool ended_ = false;
  std::filesystem::path data_dir_;
};

}  // namespace velmora::modpacks
