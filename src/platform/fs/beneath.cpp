/*
 * Turns a root descriptor and a relative name into an open parent folder and a last name, then
 * opens, makes or removes the entry through that parent. safe_components vets the name before the
 * walk starts, so an unsafe one touches no disk. The walk runs on a duplicate of the root and
 * replaces it with each child in turn, which leaves the caller's descriptor open throughout.
 */
#include "platform/fs/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/fs/safe_path.h"
#include "platform/fs/tree_visit.h"

namespace velmora::fs {
namespace {

// O_NOFOLLOW guards only the last component of a path, so these flags must be used with names of a
// single step.
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::unexpected<std::error_code> failure(int error) { return std::unexpected(system_error(error)); }

std::expected<void, std::error_code> unlink_in(int folder, const std::string& name, int flags) {
  if (::unlinkat(folder, name.c_str(), flags) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<Fd, std::error_code> open_step(int parent, const std::string& name) {
  Fd folder(::openat(parent, name.c_str(), folder_flags));
  if (!folder) return std::unexpected(last_error());
  return folder;
}

std::expected<Fd, std::error_code> duplicate(const Fd& folder) {
  Fd copy(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy) return std::unexpected(last_error());
  return copy;
}

// The folder holding the last step of `relative`, and that step's name.
struct Place {
  Fd parent;
  std::string name;
};

std::expected<Place, std::error_code> place_of(const Fd& root, std::string_view relative) {
  auto steps = safe_components(relative);
  if (!steps) return failure(EINVAL);
  auto copy = duplicate(root);
  if (!copy) return std::unexpected(copy.error());
  Fd at = std::move(*copy);
  // For "a/b/c" this opens a, then b, and leaves "c" as the name; for "c" alone it does not run
  // and the parent is the copy of the root.
  for (std::size_t i = 0; i + 1 < steps->size(); ++i) {
    auto next = open_step(at.get(), std::string((*steps)[i]));
    if (!next) return std::unexpected(next.error());
    // The child is already open here, so the assignment can close the folder it was opened from.
    at = std::move(*next);
  }
  return Place{std::move(at), std::string(steps->back())};
}

// Removes `name` in the folder open at `parent`: a folder with all it holds,
// anything else (a link included) as the entry itself.
std::expected<void, std::error_code> remove_entry(int parent, const std::string& name) {
  Fd folder(::openat(parent, name.c_str(), folder_flags));
  if (!folder) {
    // ENOTDIR: not a folder; ELOOP: a link, which O_NOFOLLOW refused to enter.
    if (errno != ENOTDIR && errno != ELOOP) return std::unexpected(last_error());
    return unlink_in(parent, name, 0);
  }
  // AT_REMOVEDIR takes only an empty folder, so the second callback has to run once that folder's
  // own entries are gone.
  const TreeVisit removal{
      [](const Fd& in, const std::string& inner, const struct stat&) {
        return unlink_in(in.get(), inner, 0);
      },
      [](const Fd& in, const std::string& inner) { return unlink_in(in.get(), inner, AT_REMOVEDIR); }};
  if (auto emptied = visit_tree(folder, removal); !emptied) return emptied;
  folder.reset();
  return unlink_in(parent, name, AT_REMOVEDIR);
}

}  // namespace

std::expected<Fd, std::error_code> open_folder(const std::filesystem::path& path) {
  // c_str() ends at the first NUL, so a path holding one would open a shorter name than the caller
  // gave.
  if (path.native().find('\0') != std::string::npos) return failure(EINVAL);
  Fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return std::unexpected(last_error());
  return folder;
}

std::expected<Fd, std::error_code> open_folder_beneath(const Fd& root, std::string_view relative) {
  auto place = place_of(root, relative);
  if (!place) return std::unexpected(place.error());
  return open_step(place->parent.get(), place->name);
}

std::expected<Fd, std::error_code> make_folder_beneath(const Fd& root, std::string_view relative) {
  auto steps = safe_components(relative);
  if (!steps) return failure(EINVAL);
  auto copy = duplicate(root);
  if (!copy) return std::unexpected(copy.error());
  Fd at = std::move(*copy);
  // Unlike place_of, this goes through the last step too: each folder is made, then opened to hold
  // the next. EEXIST passes, so existing folders are reused, and a failure midway leaves those
  // already made.
  for (std::string_view step : *steps) {
    const std::string name(step);
    // A link standing there is not followed by mkdirat: it fails with EEXIST and the open refuses it.
    if (::mkdirat(at.get(), name.c_str(), 0755) != 0 && errno != EEXIST) return std::unexpected(last_error());
    auto next = open_step(at.get(), name);
    if (!next) return std::unexpected(next.error());
    at = std::move(*next);
  }
  return at;
}

std::expected<FilePlaceBeneath, std::error_code> file_place_beneath(const Fd& root, std::string_view relative,
                                                                    Missing missing) {
  auto steps = safe_components(relative);
  if (!steps) return failure(EINVAL);
  // "a/b/c" gives the folder "a/b/" and the name "c"; a single step leaves the folder empty, and a
  // copy of the root's descriptor is used.
  std::string folder;
  for (std::size_t i = 0; i + 1 < steps->size(); ++i) folder += std::string((*steps)[i]) + "/";
  auto at = folder.empty()             ? duplicate(root)
            : missing == Missing::make ? make_folder_beneath(root, folder)
                                       : open_folder_beneath(root, folder);
  if (!at) return std::unexpected(at.error());
  return FilePlaceBeneath{std::move(*at), std::string(steps->back())};
}

// After a close the number can be given to another file, and the path would then name that one.
std::filesystem::path descriptor_path(const Fd& folder) {
  return std::filesystem::path("/proc/self/fd") / std::to_string(folder.get());
}

std::expected<void, std::error_code> remove_tree_beneath(const Fd& root, std::string_view relative) {
  auto place = place_of(root, relative);
  if (!place) return std::unexpected(place.error());
  return remove_entry(place->parent.get(), place->name);
}

std::expected<void, std::error_code> remove_file_beneath(const Fd& root, std::string_view relative) {
  auto place = place_of(root, relative);
  if (!place) return std::unexpected(place.error());
  struct stat info {};
  // AT_SYMLINK_NOFOLLOW reports a link as a link, so it fails the regular-file test below even
  // when it points to a file.
  if (::fstatat(place->parent.get(), place->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(last_error());
  if (!S_ISREG(info.st_mode)) return failure(EPERM);
  // Swapped for a folder since: unlinkat() refuses it; for a link: only the
  // link goes. Either way nothing outside is touched.
  if (::unlinkat(place->parent.get(), place->name.c_str(), 0) != 0) return std::unexpected(last_error());
  return {};
}

}  // namespace velmora::fs
