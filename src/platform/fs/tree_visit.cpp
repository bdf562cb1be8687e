#include "platform/fs/tree_visit.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace velmora::fs {
namespace {

constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

using Outcome = std::expected<void, std::error_code>;

// A folder on the way down from the root: who it is, its name in its parent,
// and the names of its content still to visit.
struct Level {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;
  std::vector<std::string> names;
};

class TreeVisitor {
 public:
  TreeVisitor(const TreeVisit& visit, OnError on_error) : visit_(visit), on_error_(on_error) {}

  Outcome run(const Fd& root) {
    Fd at(::fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
    if (!at) return failed(last_error());
    if (auto entered = descend(std::move(at), {}); !entered) return failed(entered.error());
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (level.names.empty()) {
        if (auto left = leave(); !left) return left;
        continue;
      }
      const std::string name = std::move(level.names.back());
      level.names.pop_back();
      if (auto visited = visit_entry(name); !visited) return visited;
    }
    return {};
  }

 private:
  Outcome visit_entry(const std::string& name) {
    struct stat info {};
    if (::fstatat(at_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return failed(last_error());
    if (!S_ISDIR(info.st_mode)) return checked(visit_.entry(at_, name, info));
    if (visit_.enter) return enter_told(name);
    Fd inner(::openat(at_.get(), name.c_str(), folder_flags));
    if (inner) return failed_or_none(descend(std::move(inner), name));
    const std::error_code error = last_error();
    // Swapped for a link or a file since the status was read: that is the entry now.
    if ((error.value() == ELOOP || error.value() == ENOTDIR) &&
        ::fstatat(at_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode))
      return checked(visit_.entry(at_, name, info));
    return failed(error);
  }

  // A folder `enter` is told of: passed over, entered, or, when it cannot be
  // (swapped meanwhile included), the failure; one skipped then still gets
  // its folder_done, so that every folder told of gets one.
  Outcome enter_told(const std::string& name) {
    if (!visit_.enter(at_, name)) return {};
    Fd inner(::openat(at_.get(), name.c_str(), folder_flags));
    auto entered = inner ? descend(std::move(inner), name) : std::unexpected(last_error());
    if (entered || on_error_ == OnError::stop) return entered;
    return visit_.folder_done ? checked(visit_.folder_done(at_, name)) : Outcome();
  }

  // Makes the folder open at `folder` the one visited, its names listed.
  Outcome descend(Fd folder, std::string name) {
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0) return std::unexpected(last_error());
    auto names = names_in(folder);
    if (!names) return std::unexpected(names.error());
    levels_.push_back({info.st_dev, info.st_ino, std::move(name), std::move(*names)});
    at_ = std::move(folder);
    return {};
  }

  // Back up to the parent of the folder whose content is all visited.
  Outcome leave() {
    const std::string name = std::move(levels_.back().name);
    levels_.pop_back();
    if (levels_.empty()) return {};
    Fd parent(::openat(at_.get(), "..", folder_flags));
    if (!parent) return std::unexpected(last_error());
    struct stat info {};
    if (::fstat(parent.get(), &info) != 0) return std::unexpected(last_error());
    if (info.st_dev != levels_.back().device || info.st_ino != levels_.back().inode)
      return std::unexpected(system_error(ESTALE));
    at_ = std::move(parent);
    if (!visit_.folder_done) return {};
    return checked(visit_.folder_done(at_, name));
  }

  Outcome checked(Outcome outcome) const {
    if (outcome || on_error_ == OnError::skip) return {};
    return outcome;
  }

  Outcome failed(const std::error_code& error) const {
    if (on_error_ == OnError::skip) return {};
    return std::unexpected(error);
  }

  Outcome failed_or_none(const Outcome& outcome) const { return outcome ? outcome : failed(outcome.error()); }

  const TreeVisit& visit_;
  OnError on_error_;
  Fd at_;  // the folder being visited
  std::vector<Level> levels_;
};

}  // namespace

std::expected<void, std::error_code> visit_tree(const Fd& root, const TreeVisit& visit, OnError on_error) {
  TreeVisitor visitor(visit, on_error);
  return visitor.run(root);
}

}  // namespace velmora::fs
