/*
 * Lists a directory tree depth first, and reopens a listed file from its relative path. Both forms
 * of walk end in a Walker, whose visit and visit_entry call each other down the tree and append to
 * one vector that is moved out at the end. names_in reads a single folder and visit sorts the
 * result, which makes the order repeatable. open_walked_file keeps nothing from the walk and
 * checks the path again itself.
 */
#include "platform/fs/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/fs/fd.h"
#include "platform/fs/regular_file.h"

namespace velmora::fs {

namespace {

using Clock = std::chrono::system_clock;

// Can answer link only because visit_entry takes the status with AT_SYMLINK_NOFOLLOW; a followed
// link would show the mode of its target.
EntryKind kind_of(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::link;
  if (S_ISDIR(mode)) return EntryKind::folder;
  if (S_ISREG(mode)) return EntryKind::file;
  return EntryKind::other;
}

class Walker {
 public:
  Walker(OnError on_error, const Prune& prune) : on_error_(on_error), prune_(prune) {}

  // Visits the folder open at `folder` (whose path from the root is `at`).
  std::expected<void, std::error_code> visit(const Fd& folder, const std::filesystem::path& at) {
    auto names = names_in(folder);
    if (!names) return failed(names.error());
    std::sort(names->begin(), names->end());
    for (const std::string& name : *names)
      if (auto done = visit_entry(folder, at, name); !done) return done;
    return {};
  }

  std::vector<WalkEntry> entries;

 private:
  std::expected<void, std::error_code> visit_entry(const Fd& folder, const std::filesystem::path& at,
                                                   const std::string& name) {
    struct stat info {};
    if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return failed(last_error());
    const std::filesystem::path relative = at.empty() ? std::filesystem::path(name) : at / name;
    const EntryKind kind = kind_of(info.st_mode);
    entries.push_back({relative, kind, static_cast<std::uint64_t>(info.st_size), modified_at(info)});
    // An empty std::function throws when called, so prune_ is tested first. The entry is already
    // in the vector here, so a folder that is pruned, or that fails to open under OnError::skip,
    // is still listed without its content.
    if (kind != EntryKind::folder || (prune_ && prune_(entries.back()))) return {};
    // Stays open while the subtree is visited, so the walk holds one descriptor for each level of
    // nesting it is in.
    Fd inner(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner) return failed(last_error());
    return visit(inner, relative);
  }

  // Under skip the error turns into success, so the loop in visit carries on with the next name;
  // under stop it travels up through the recursion to walk.
  std::expected<void, std::error_code> failed(const std::error_code& error) const {
    if (on_error_ == OnError::skip) return {};
    return std::unexpected(error);
  }

  OnError on_error_;
  // A reference, not a copy: the caller's function has to outlive the walker.
  const Prune& prune_;
};

std::unexpected<std::error_code> failure(int error) { return std::unexpected(system_error(error)); }

bool is_step(const std::filesystem::path& step) { return !step.empty() && step != "." && step != ".."; }

}  // namespace

std::chrono::system_clock::time_point modified_at(const struct stat& info) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

std::expected<std::vector<std::string>, std::error_code> names_in(const Fd& folder) {
  // A descriptor of its own for the listing, so `folder` stays as it was
  // (its offset included) for the caller's own calls.
  Fd own(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!own) return std::unexpected(last_error());
  // fdopendir takes the descriptor over only when it succeeds; on failure `own` still closes it.
  DIR* listing = ::fdopendir(own.get());
  if (!listing) return std::unexpected(last_error());
  own.release();  // the listing owns it now
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error, and only errno tells them apart. It is
  // zeroed before each call because other calls in the loop may set it.
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  // Saved before closedir, which may change errno.
  const std::error_code error = errno != 0 ? last_error() : std::error_code();
  ::closedir(listing);
  if (error) return std::unexpected(error);
  return names;
}

std::expected<std::vector<WalkEntry>, std::error_code> walk(const std::filesystem::path& root,
                                                            OnError on_error) {
  // A root that cannot be opened is an error even under OnError::skip, since the walker is not
  // involved yet.
  Fd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return std::unexpected(last_error());
  return walk(folder, on_error);
}

std::expected<std::vector<WalkEntry>, std::error_code> walk(const Fd& root, OnError on_error,
                                                            const Prune& prune) {
  Walker walker(on_error, prune);
  if (auto done = walker.visit(root, {}); !done) return std::unexpected(done.error());
  return std::move(walker.entries);
}

std::expected<Fd, std::error_code> open_walked_file(const Fd& root, const std::filesystem::path& relative) {
  // An empty path and one ending in a slash have an empty filename, so they are refused here along
  // with "." and "..".
  if (relative.is_absolute() || !is_step(relative.filename())) return failure(EINVAL);
  Fd parent;  // none while the file is in the root itself
  // For "a/b/c.txt" this opens a from the root, then b from a; the file is then opened from b by
  // its bare name.
  for (const std::filesystem::path& step : relative.parent_path()) {
    if (!is_step(step)) return failure(EINVAL);
    Fd next(::openat(parent ? parent.get() : root.get(), step.c_str(),
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return std::unexpected(last_error());
    parent = std::move(next);
  }
  // O_NONBLOCK: a pipe standing in the file's place must not hold the open.
  Fd file(::openat(parent ? parent.get() : root.get(), relative.filename().c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) return std::unexpected(last_error());
  auto regular = regular_file(std::move(file));
  if (!regular) return std::unexpected(regular.error());
  return std::move(regular->fd);
}

}  // namespace velmora::fs
