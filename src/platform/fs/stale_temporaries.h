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

namespace velmora::fs {

enum class Depth { top_level, whole_tree };

struct StaleTemporaries {
  std::chrono::system_clock::time_point now;
  std::chrono::hours age{24};
};

// How many files were removed. Folders that cannot be read are passed over.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder, Depth depth,
                                     const StaleTemporaries& rule);

}  // namespace velmora::fs
