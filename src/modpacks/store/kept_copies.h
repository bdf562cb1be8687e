// The copies of a damaged "modpacks.json" that a save kept beside it
// ("modpacks.json.invalid-<time>", platform/fs/files.h) before it wrote a new
// store. Their records are lost to that store, yet the folders they name are
// still the player's: the start's sweep of unfinished folders
// (unfinished.h) leaves those alone.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::modpacks {

struct KeptCopies {
  // A copy could not be read (it cannot be opened, is past a store's bound or
  // too large for the memory left, or is no JSON document), or the folder
  // holding them could not be listed: it may name any folder.
  bool unreadable = false;
  // The "mods_dir" texts of every record the copies hold, as written.
  std::vector<std::string> mods_dirs;
};

// The kept copies in `config_dir`, the folder listed once and each copy read
// within a store's bound (platform/fs/store_file.h).
KeptCopies read_kept_copies(const std::filesystem::path& config_dir);

// The "mods_dir" texts of the records in a copy's text, read leniently: a
// record is any object in a "modpacks" array of the top object, and each
// "mods_dir" string in it counts, whatever the rest of the record or of the
// file holds. None when the text is no JSON document: what stands past its
// first fault is unknown.
std::optional<std::vector<std::string>> recorded_mods_dirs(std::string_view text);

}  // namespace velmora::modpacks
