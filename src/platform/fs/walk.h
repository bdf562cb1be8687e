// A walk of a folder's whole tree that tells files, folders and symbolic links
// apart and never follows a link: a link is reported as a link, whatever it
// points to, and nothing below it is visited. The root is opened as given (a
// root that is itself a link to a folder is walked); every step below it goes
// through the descriptor of its parent folder with O_NOFOLLOW, so a folder
// swapped for a link during the walk is not entered either.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>
#include <vector>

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

// Every entry under `root` (the root excluded), a folder right before its
// content, names in byte order within each folder.
std::expected<std::vector<WalkEntry>, std::error_code> walk(const std::filesystem::path& root,
                                                            OnError on_error = OnError::stop);

}  // namespace velmora::fs
