// Start-up removal of what interrupted writes left behind: the temporary
// siblings of atomic saves, downloads and archives (files.h names them) that
// a crash or a kill never renamed into place. Only regular files with such a
// name, last changed more than `age` before `now`, are removed; a younger one
// may belong to a write still running in another process. Links are never
// followed nor removed; nothing else is touched.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

namespace velmora::fs {

enum class Depth { top_level, whole_tree };

struct StaleTemporaries {
  std::chrono::system_clock::time_point now;
  std::chrono::hours age{24};
};

// How many files were removed. The tree is visited in bounded memory and
// descriptors whatever its depth (tree_visit.h); folders that cannot be read
// are passed over, and a tree that cannot be walked to its end is left where
// the walk stopped: the sweep never fails.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder, Depth depth,
                                     const StaleTemporaries& rule);

// The same in the whole trees of the named sub-folders of `folder` only (one
// plain name each): what stands beside them, however large, is never read.
// A part that is missing, a link or not a folder is passed over.
std::size_t remove_stale_temporaries_below(const std::filesystem::path& folder,
                                           std::span<const std::string_view> parts,
                                           const StaleTemporaries& rule);

}  // namespace velmora::fs
