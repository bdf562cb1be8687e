// Start-up removal of what interrupted writes left behind: the temporary
// siblings of atomic saves, downloads and archives (files.h names them) that
// a crash or a kill never renamed into place. Only regular files with such a
// name, last changed more than `age` before `now`, are removed; a younger one
// may belong to a write still running in another process. Links are never
// followed nor removed; nothing else is touched.
//
// The same for folders that a piece of work makes and fills over a while: such
// work marks its new folder first with a file of its own name and takes the
// mark away once done, so a folder still marked is unfinished work, and one
// without the mark is never touched.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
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

struct MarkedFolders {
  std::size_t removed = 0;  // marked folders removed
  std::size_t left = 0;     // stale marked folders that could not be removed whole
};

// What becomes of one marked folder, as its caller judges it by name.
enum class MarkedFolder {
  left,      // not this sweep's to judge: mark and all stay
  unmarked,  // its work was done, the mark not yet taken away: only the mark goes
  removed,   // unfinished work: it goes with all it holds once its mark is stale
};

// The folders directly in `folder` that hold a regular file named `mark`,
// each as `judged(name)` says; a removed one goes (beneath.h: no link
// followed) once its mark was last changed more than `rule.age` before
// `rule.now`. A folder without the mark, a link, and a mark that is not a
// regular file are left alone. Never fails: what cannot be read is passed over.
MarkedFolders remove_stale_marked_folders(const std::filesystem::path& folder, std::string_view mark,
                                          const std::function<MarkedFolder(std::string_view name)>& judged,
                                          const StaleTemporaries& rule);

}  // namespace velmora::fs
