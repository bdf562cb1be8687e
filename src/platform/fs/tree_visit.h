// A visit of a folder's whole tree in bounded memory and descriptors,
// whatever its depth: an archive may hold a path thousands of folders deep,
// and the start-up sweep and the removal of a modpack must still go through.
//
// It is iterative and never builds a path: one folder is open at a time
// (beside the caller's root), and what stays in memory is, for each level
// above the folder being visited, the names of that level not visited yet.
// Every step down is opened from its parent's descriptor with O_NOFOLLOW (a
// link is reported as an entry, never entered); every step back up opens
// ".." and checks that it is the very folder it came down from (device and
// inode), so a folder moved elsewhere during the visit ends it (ESTALE)
// instead of leading out of the tree.
#pragma once

#include <sys/stat.h>

#include <expected>
#include <functional>
#include <string>
#include <system_error>

#include "platform/fs/fd.h"
#include "platform/fs/folder_entries.h"

namespace velmora::fs {

struct TreeVisit {
  // An entry that is not a folder (a link, a file, a pipe ...) in the folder
  // open at `folder`, with its own status (links not followed).
  std::function<std::expected<void, std::error_code>(const Fd& folder, const std::string& name,
                                                     const struct stat& info)>
      entry;
  // A folder whose whole content was visited, in the folder open at `parent`.
  // Optional.
  std::function<std::expected<void, std::error_code>(const Fd& parent, const std::string& name)> folder_done;
  // Asked before the folder `name` in the folder open at `parent` is
  // entered: one it answers false for is passed over whole (no entry of it,
  // no folder_done). Optional: every folder is entered. Every folder it
  // answers true for gets its folder_done unless the visit ends first (one
  // that cannot be entered, swapped for a link or a file meanwhile included,
  // is a failure, and with OnError::skip gets it at once), so a caller can
  // follow the way down by name.
  std::function<bool(const Fd& parent, const std::string& name)> enter = {};
};

// Visits every entry below the folder open at `root` (the descriptor stays
// the caller's), each folder's content before the folder itself, in no set
// order. With OnError::stop the first failure (the callbacks' own included)
// ends the visit; with OnError::skip an entry or a folder that cannot be read
// is passed over and the callbacks' failures are ignored. A failed step back
// up ends the visit in both modes.
std::expected<void, std::error_code> visit_tree(const Fd& root, const TreeVisit& visit,
                                                OnError on_error = OnError::stop);

}  // namespace velmora::fs
