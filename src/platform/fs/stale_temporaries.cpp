#include "platform/fs/stale_temporaries.h"

#include <unistd.h>

#include "platform/fs/files.h"
#include "platform/fs/safe_path.h"
#include "platform/fs/walk.h"

namespace velmora::fs {

std::size_t remove_stale_temporaries(const std::filesystem::path& folder, Depth depth,
                                     const StaleTemporaries& rule) {
  auto entries = walk(folder, OnError::skip);
  if (!entries) return 0;
  const auto cutoff = rule.now - rule.age;
  std::size_t removed = 0;
  for (const WalkEntry& entry : *entries) {
    if (entry.kind != EntryKind::file || entry.modified >= cutoff) continue;
    if (depth == Depth::top_level && entry.relative.has_parent_path()) continue;
    if (!is_temporary_sibling_name(entry.relative.filename().native())) continue;
    if (::unlink((folder / entry.relative).c_str()) == 0) ++removed;
  }
  return removed;
}

std::size_t remove_stale_temporaries_below(const std::filesystem::path& folder,
                                           std::span<const std::string_view> parts,
                                           const StaleTemporaries& rule) {
  std::size_t removed = 0;
  for (std::string_view part : parts) {
    if (!is_safe_component(part)) continue;
    const std::filesystem::path below = folder / part;
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(below, error))) continue;
    removed += remove_stale_temporaries(below, Depth::whole_tree, rule);
  }
  return removed;
}

}  // namespace velmora::fs
