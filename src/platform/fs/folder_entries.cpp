#include "platform/fs/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/fs/fd.h"
#include "platform/fs/regular_file.h"

namespace velmora::fs {

namespace {

using Clock = std::chrono::system_clock;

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
  DIR* listing = ::fdopendir(own.get());
  if (!listing) return std::unexpected(last_error());
  own.release();  // the listing owns it now
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  const std::error_code error = errno != 0 ? last_error() : std::error_code();
  ::closedir(listing);
  if (error) return std::unexpected(error);
  return names;
}

std::expected<Fd, std::error_code> open_walked_file(const Fd& root, const std::filesystem::path& relative) {
  if (relative.is_absolute() || !is_step(relative.filename())) return failure(EINVAL);
  Fd parent;  // none while the file is in the root itself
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
