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
//     save and the mark's removal); a folder that a record of a kept copy of
//     a damaged store names (kept_copies.h) keeps its mark and all;
//   - the end of a run (its window closed, SIGTERM, SIGINT or SIGHUP) removes
//     at once the folders that this run's own installs made and did not
//     finish, those still running included, and no record is stored after
//     it; a marked folder of anyone else's stays for a start to judge.
// A folder without the mark, and one a record names, is never removed, and
// while "modpacks.json" stands there but could not be read (no record is
// known) neither the start nor the end removes any folder; nor does the start
// while a kept copy cannot be read.
// The mark is only ever the launcher's own: an update writes into a folder
// that has its record and never marks it, and no archive, index or update
// writes a file of the mark's name (folders.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "modpacks/store/folders.h"
#include "modpacks/store/kept_copies.h"
#include "modpacks/store/modpack_store.h"
#include "modpacks/store/records.h"
#include "platform/fs/stale_temporaries.h"

namespace velmora::modpacks {

// The start's sweep of the data folder's "modpacks", `records` as start-up
// read them and `kept_copies` reading the copies of a damaged store kept
// beside it (none without it), called once, and only when a marked folder
// stands there; gives how many folders were removed.
std::size_t remove_unfinished_modpack_folders(const std::filesystem::path& data_dir,
                                              const std::vector<InstalledModpack>& records,
                                              const fs::StaleTemporaries& rule,
                                              const std::function<KeptCopies()>& kept_copies = {});

// The new modpacks' folders of one run, and the one gate between the
// installs' record saves and the end of the run.
class UnfinishedModpacks {
 public:
  explicit UnfinishedModpacks(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}
  UnfinishedModpacks(const UnfinishedModpacks&) = delete;
  UnfinishedModpacks& operator=(const UnfinishedModpacks&) = delete;

  // The data folder the new folders are made in.
  const std::filesystem::path& data_dir() const { return data_dir_; }

  // A new modpack's folder "modpacks/<id>", made and marked as
  // NewModpackFolder::make does (folders.h), and this run's own until its
  // record is stored.
  std::expected<NewModpackFolder, std::error_code> make_folder(std::string id);

  // Appends the new record to the store (saved) and then takes its folder's
  // mark away. Once the run has ended, nothing is stored: "le lanceur se
  // ferme: le modpack n'a pas été enregistré". A failed save answers its text.
  [[nodiscard]] std::expected<void, std::string> store(ModpackStore& store, const InstalledModpack& record);

  // The end of the run: from now on no record is stored, and every folder
  // this run made that is still marked and that no record names is removed,
  // again while an install still writes into one, for at most `limit`;
  // nothing is removed while the store file could not be read.
  void end(const ModpackStore& store, std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;  // held for a record's save, for `made_` and for the end
  bool ended_ = false;
  std::set<std::string, std::less<>> made_;  // folders made and not stored yet, by name below "modpacks"
  std::filesystem::path data_dir_;
};

}  // namespace velmora::modpacks
