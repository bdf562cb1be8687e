/*
 * Moves bytes between a caller's descriptor and memory, looping until the end, the requested size
 * or the end of the buffer is reached. None of the loops closes the descriptor, and a failure
 * reports only the error, not how much had been moved by then.
 */
#include "platform/fs/whole_io.h"

#include <unistd.h>

#include <cerrno>

#include "platform/fs/fd.h"

namespace velmora::fs {

std::expected<std::string, std::error_code> read_all(int fd, std::size_t limit) {
  std::string out;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) return out;
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    // `out` never grows past the limit, so the subtraction cannot wrap. With a limit of 10 and 8
    // bytes held, 2 more are accepted and 3 give EFBIG.
    if (static_cast<std::size_t>(count) > limit - out.size()) return std::unexpected(system_error(EFBIG));
    out.append(buffer, static_cast<std::size_t>(count));
  }
}

std::expected<std::size_t, std::error_code> read_at(int fd, std::uint64_t offset, char* out,
                                                    std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t count = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::unexpected(last_error());
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return done;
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
