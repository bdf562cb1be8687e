#include "platform/fs/fd.h"

#include <unistd.h>

#include <cerrno>

namespace velmora::fs {

std::error_code last_error() { return {errno, std::system_category()}; }

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::expected<void, std::error_code> Fd::close() {
  const int fd = release();
  if (fd >= 0 && ::close(fd) != 0) return std::unexpected(last_error());
  return {};
}

}  // namespace velmora::fs
