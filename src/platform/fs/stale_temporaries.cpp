/*
 * Leftovers of interrupted work are deleted by age, working from open folder descriptors.
 * Temporary files go through one shared test, fed either by a listing of a single folder or by a
 * walk of the whole tree. Marked folders follow another path: the mark is found first, then the
 * caller's verdict is asked, and the mark's age counts only for a folder judged `removed`.
 * Failures skip the item at hand and are not reported as errors.
 */
#include "platform/fs/stale_temporaries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/beneath.h"
#include "platform/fs/files.h"
#include "platform/fs/folder_entries.h"
#include "platform/fs/safe_path.h"
#include "platform/fs/tree_visit.h"

namespace velmora::fs {

namespace {

// Removes `name` in the folder open at `folder` when it is a stale temporary.
class Sweep {
 public:
  explicit Sweep(const StaleTemporaries& rule) : cutoff_(rule.now - rule.age) {}

  std::expected<void, std::error_code> entry(const Fd& folder, const std::string& name,
                                             const struct stat& info) {
    // The cutoff itself is kept: with an age of 24 hours, a file changed exactly 24 hours before
    // `now` stays and one changed 25 hours before goes. Both callers pass a status read without
    // following links, so a link fails S_ISREG.
    if (!S_ISREG(info.st_mode) || modified_at(info) >= cutoff_ || !is_temporary_sibling_name(name)) return {};
    // Only a successful unlink is counted; a failed one still returns success, so the sweep goes
    // on.
    if (::unlinkat(folder.get(), name.c_str(), 0) == 0) ++removed_;
    return {};
  }

  void top_level(const Fd& folder) {
    auto names = names_in(folder);
    if (!names) return;
    for (const std::string& name : *names) {
      struct stat info {};
      if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        (void)entry(folder, name, info);
    }
  }

  void whole_tree(const Fd& folder) {
    const TreeVisit visit{[this](const Fd& in, const std::string& name, const struct stat& info) {
                            return entry(in, name, info);
                          },
                          {}};
    // A tree that cannot be walked to its end is left as it is: the sweep never fails a start.
    (void)visit_tree(folder, visit, OnError::skip);
  }

  std::size_t removed() const { return removed_; }

 private:
  std::chrono::system_clock::time_point cutoff_;
  std::size_t removed_ = 0;
};

}  // namespace

std::size_t remove_stale_temporaries(const std::filesystem::path& folder, Depth depth,
                                     const StaleTemporaries& rule) {
  auto root = open_folder(folder);
  if (!root) return 0;
  Sweep sweep(rule);
  if (depth == Depth::top_level)
    sweep.top_level(*root);
  else
    sweep.whole_tree(*root);
  return sweep.removed();
}

std::size_t remove_stale_temporaries_below(const std::filesystem::path& folder,
                                           std::span<const std::string_view> parts,
                                           const StaleTemporaries& rule) {
  std::size_t removed = 0;
  for (std::string_view part : parts) {
    // A part such as ".." or "a/b" is skipped before joining, so `below` is a direct child of
    // `folder`.
    if (!is_safe_component(part)) continue;
    const std::filesystem::path below = folder / part;
    std::error_code error;
    // On an error symlink_status gives a type that is not a directory, so a missing part is
    // skipped here too.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(below, error))) continue;
    removed += remove_stale_temporaries(below, Depth::whole_tree, rule);
  }
  return removed;
}

MarkedFolders remove_stale_marked_folders(const std::filesystem::path& folder, std::string_view mark,
                                          const std::function<MarkedFolder(std::string_view name)>& judged,
                                          const StaleTemporaries& rule) {
  MarkedFolders swept;
  auto root = open_folder(folder);
  if (!root) return swept;
  auto names = names_in(*root);
  if (!names) return swept;
  // The view may not end in NUL, which the system calls below need.
  const std::string mark_name(mark);
  const auto cutoff = rule.now - rule.age;
  for (const std::string& name : *names) {
    auto inside = open_folder_beneath(*root, name);
    if (!inside) continue;
    struct stat info {};
    if (::fstatat(inside->get(), mark_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode))
      continue;
    const MarkedFolder verdict = judged(name);
    if (verdict == MarkedFolder::left) continue;
    // This comes before the age test, so finished work loses even a fresh mark, and its folder
    // stays.
    if (verdict == MarkedFolder::unmarked) {
      (void)::unlinkat(inside->get(), mark_name.c_str(), 0);
      continue;
    }
    // The age is the mark's own, not the folder's: files written later inside do not make it
    // younger.
    if (modified_at(info) >= cutoff) continue;
    inside->reset();
    // Removal starts from `root` by name; a failure is counted in `left` and the next folder is
    // still tried.
    if (remove_tree_beneath(*root, name))
      ++swept.removed;
    else
      ++swept.left;
  }
  return swept;
}

}  // namespace velmora::fs
