// A folder's entries as a visit of its tree (tree_visit.h) reads them: their
// names, their change time, what to do with one that cannot be read, and how
// a file found below the folder is opened later: from the folder's
// descriptor, step by step without following a link, so a file or a folder
// swapped for a link after the visit is refused rather than read through it.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fs/fd.h"

namespace velmora::fs {

enum class OnError {
  stop,  // the walk fails with the first error
  skip,  // an entry or folder that cannot be read is left out
};

// When the entry of that status was last changed.
std::chrono::system_clock::time_point modified_at(const struct stat& info);

// The names in the folder open at `folder` ("." and ".." left out), in the
// order the system lists them.
std::expected<std::vector<std::string>, std::error_code> names_in(const Fd& folder);

// The regular file at `relative` (a path below the walked folder) below the
// folder open at `root`, open for reading. Every folder on the way and the
// file itself are opened without following a link: ENOTDIR when a folder on
// the way is a link or no folder, ELOOP when the file is a link, EISDIR or
// EINVAL when it is no longer a regular file. Only the file's own descriptor
// stays open.
std::expected<Fd, std::error_code> open_walked_file(const Fd& root, const std::filesystem::path& relative);

}  // namespace velmora::fs
