#include "platform/fs/whole_io.h"

#include <unistd.h>

#include <cerrno>

#include "platform/fs/fd.h"

namespace velmora::fs {

std::expected<std::string, std::error_code> read_all(int fd) {
  std::string out;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) return out;
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    out.append(buffer, static_cast<std::size_t>(count));
  }
}

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

}  // namespace velmora::fs
