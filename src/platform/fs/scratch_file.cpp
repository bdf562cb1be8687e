#include "platform/fs/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/fs/files.h"

namespace velmora::fs {

std::expected<Fd, std::error_code> open_unnamed_file(const std::filesystem::path& folder) {
  Fd file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (file) return file;
  if (errno != EOPNOTSUPP && errno != EISDIR) return std::unexpected(last_error());
  const std::filesystem::path name = temporary_sibling(folder / "scratch");
  file = Fd(::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return std::unexpected(last_error());
  ::unlink(name.c_str());
  return file;
}

ScratchFile::ScratchFile(const std::filesystem::path& name) : path_(temporary_sibling(name)) {}

ScratchFile::~ScratchFile() { remove(); }

ScratchFile::ScratchFile(ScratchFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
  if (this != &other) {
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
