/*
 * Reads from and writes to one owned descriptor, going round again when a signal interrupts a call
 * and turning other failures into error codes. After close the object holds -1, so it has nothing
 * left to read, write or close.
 */
#include "platform/fs/unix_file.h"

#include <unistd.h>

#include <cerrno>

namespace velmora::fs {

std::error_code last_error() { return {errno, std::system_category()}; }

UnixFile::~UnixFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::string, std::error_code> UnixFile::read_all() {
  std::string out;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd_, buffer, sizeof buffer);
    if (count == 0) return out;
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    out.append(buffer, static_cast<std::size_t>(count));
  }
}

std::expected<void, std::error_code> UnixFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

std::expected<void, std::error_code> UnixFile::close() {
  const int fd = fd_;
  // Cleared before the close is tried, so the destructor does not close the same number again,
  // even when ::close reports an error.
  fd_ = -1;
  if (::close(fd) != 0) return std::unexpected(last_error());
  return {};
}

}  // namespace velmora::fs
