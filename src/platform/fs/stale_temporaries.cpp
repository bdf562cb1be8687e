#include "platform/fs/stale_temporaries.h"

#include <unistd.h>

#include "platform/fs/files.h"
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

}  // namespace velmora::fs
