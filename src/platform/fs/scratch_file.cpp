/*
 * Work files come in two kinds here: descriptors with no directory entry, and a path owned by a
 * value that unlinks it on destruction. For the first, O_TMPFILE is tried, and where it is
 * unsupported a file is created under a temporary name and unlinked while still open. A file
 * opened nameless can later be linked to a real path through its descriptor.
 */
#include "platform/fs/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/fs/files.h"

namespace velmora::fs {

std::expected<Fd, std::error_code> open_nameless_file(const std::filesystem::path& folder, mode_t mode) {
  Fd file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
  if (file) return file;
  // Kernels that do not know the flag take it for a plain open of the folder.
  if (errno == EISDIR) return std::unexpected(std::make_error_code(std::errc::operation_not_supported));
  return std::unexpected(last_error());
}

std::expected<void, std::error_code> name_nameless_file(const Fd& file, const std::filesystem::path& path) {
  // The descriptor's own entry in /proc links the file; AT_EMPTY_PATH would need a privilege.
  const std::string self = "/proc/self/fd/" + std::to_string(file.get());
  // The /proc entry is itself a symbolic link, so AT_SYMLINK_FOLLOW is needed to reach the open
  // file. An existing `path` is not replaced: the call fails with EEXIST.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
    return std::unexpected(last_error());
  return {};
}

std::expected<Fd, std::error_code> open_unnamed_file(const std::filesystem::path& folder) {
  auto nameless = open_nameless_file(folder);
  // Only missing support leads to the named fallback; another error, such as a missing folder, is
  // returned as it is.
  if (nameless || nameless.error() != std::errc::operation_not_supported) return nameless;
  const std::filesystem::path name = temporary_sibling(folder / "scratch");
  // O_EXCL makes an existing name fail, so the unlink below concerns a file created here.
  Fd file(::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return std::unexpected(last_error());
  ::unlink(name.c_str());
  return file;
}

ScratchFile::ScratchFile(const std::filesystem::path& name) : path_(temporary_sibling(name)) {}

ScratchFile::~ScratchFile() { remove(); }

// The exchange leaves `other` empty for certain, so its destructor unlinks nothing.
ScratchFile::ScratchFile(ScratchFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
  if (this != &other) {
    // The old file goes first, while `path_` still holds its name.
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void ScratchFile::remove() {
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace velmora::fs
