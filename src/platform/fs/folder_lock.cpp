/*
 * Opens a folder, an empty path meaning the current one, and takes flock() on that descriptor.
 */
#include "platform/fs/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace velmora::fs {

std::expected<Fd, std::error_code> lock_folder(const std::filesystem::path& folder, LockWait wait) {
  Fd locked(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!locked) return std::unexpected(last_error());
  const int operation = wait == LockWait::until_free ? LOCK_EX : LOCK_EX | LOCK_NB;
  // A signal can interrupt a waiting flock(), so EINTR alone leads to another try.
  while (::flock(locked.get(), operation) != 0) {
    if (errno != EINTR) return std::unexpected(last_error());
  }
  return locked;
}

}  // namespace velmora::fs
