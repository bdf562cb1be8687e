// A walk of a folder's whole tree that tells files, folders and symbolic links
// apart and never follows a link: a link is reported as a link, whatever it
// points to, and nothing below it is visited. The root is opened as given (a
// root that is itself a link to a folder is walked); every step below it goes
// through the descriptor of its parent folder with O_NOFOLLOW, so a folder
// swapped for a link during the walk is not entered either.
//
// The files found are read the same way, later: opened from the walked
// folder's descriptor, step by step without following a link, so a file or a
// folder swapped for a link after the walk is refused rather than read
// through the link.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fs/fd.h"

namespace velmora::fs {

enum class EntryKind { file, folder, link, other };  // other: sockets, pipes, devices

struct WalkEntry {
  std::filesystem::path relative;  // from the root, never empty
  EntryKind kind = EntryKind::other;
  std::uint64_t size = 0;  // of the entry itself (a link's own size)
  std::chrono::system_clock::time_point modified;

  friend bool operator==(const WalkEntry&, const WalkEntry&) = default;
};

enum class OnError {
  stop,  // the walk fails with the first error
  skip,  // an entry or folder that cannot be read is left out
};

// Answers true for a folder whose content is not visited (the folder itself
// is still reported).
using Prune = std::function<bool(const WalkEntry&)>;

// When the entry of that status was last changed.
std::chrono::system_clock::time_point modified_at(const struct stat& info);

// The names in the folder open at `folder` ("." and ".." left out), in the
// order the system lists them.
std::expected<std::vector<std::string>, std::error_code> names_in(const Fd& folder);

// Every entry under `root` (the root excluded), a folder right before its
// content, names in byte order within each folder.
std::expected<std::vector<WalkEntry>, std::error_code> walk(const std::filesystem::path& root,
                                                            OnError on_error = OnError::stop);
// The same below the folder open at `root` (the descriptor stays the
// caller's), leaving out the content of the folders `prune` names.
std::expected<std::vector<WalkEntry>, std::error_code> walk(const Fd& root, OnError on_error = OnError::stop,
                                                            const Prune& prune = {});

// The regular file at `relative` (a path as the walk gives it) below the
// folder open at `root`, open for reading. Every folder on the way and the
// file itself are opened without following a link: ENOTDIR when a folder on
// the way is a link or no folder, ELOOP when the file is a link, EISDIR or
// EINVAL when it is no longer a regular file. Only the file's own descriptor
// stays open.
std::expected<Fd, std::error_code> open_walked_file(const Fd& root, const std::filesystem::path& relative);

}  // namespace velmora::fs
