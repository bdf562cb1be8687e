// Removal beneath a trusted folder that never follows a link.
//
// The folder itself is opened once by its path (a link there is the user's
// own choice, for instance a data folder moved to another disk); every step
// below it is opened from its parent's descriptor with O_NOFOLLOW, and every
// removal is an unlinkat() on the descriptor of the folder holding the entry.
// A step swapped for a link between a check and the removal therefore makes
// the removal fail instead of reaching whatever the link points to.
//
// Relative names follow fs/safe_path.h: both separators, no "..", no NUL, no
// absolute name; an unsafe name removes nothing (EINVAL).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/fs/fd.h"

namespace velmora::fs {

// The folder at `path`, for the operations below.
std::expected<Fd, std::error_code> open_folder(const std::filesystem::path& path);

// The real folder `relative` below `root`, each step opened without following
// a link; ELOOP or ENOTDIR when one is a link or not a folder.
std::expected<Fd, std::error_code> open_folder_beneath(const Fd& root, std::string_view relative);

// The same, each missing step made first (mode 0755 before the umask): a
// step that is a link or not a folder still gives ELOOP or ENOTDIR.
std::expected<Fd, std::error_code> make_folder_beneath(const Fd& root, std::string_view relative);

// Where the file `relative` below `root` goes: its folder, reached as
// open_folder_beneath does (or made as make_folder_beneath does, with
// Missing::make), open, and the file's own name in it. A name of one step
// gives a copy of `root`'s descriptor.
enum class Missing { fail, make };
struct FilePlaceBeneath {
  Fd folder;
  std::string name;
};
std::expected<FilePlaceBeneath, std::error_code> file_place_beneath(const Fd& root, std::string_view relative,
                                                                    Missing missing);

// A path that names the folder open at `folder` itself (Linux's
// /proc/self/fd/N), whatever becomes of the folder's names afterwards: code
// that only takes paths, given one below this, never resolves the folder's
// own steps again. Good for as long as `folder` stays open.
std::filesystem::path descriptor_path(const Fd& folder);

// Removes `relative` below `root` with everything in it. A link met anywhere,
// the entry itself included, is removed as a link; what it points to stays.
// However deep the tree, it holds two descriptors and builds no path
// (tree_visit.h). Stops at the first failure (what was removed stays
// removed).
std::expected<void, std::error_code> remove_tree_beneath(const Fd& root, std::string_view relative);

// Removes the regular file `relative` below `root`; anything else there (a
// folder, a link, a device) stays and gives EPERM-like errors.
std::expected<void, std::error_code> remove_file_beneath(const Fd& root, std::string_view relative);

}  // namespace velmora::fs
