/*
 * Turns errno values into error codes, raises the descriptor limit and closes what an Fd owns.
 */
#include "platform/fs/fd.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace velmora::fs {

std::error_code system_error(int errno_value) { return {errno_value, std::system_category()}; }

std::error_code last_error() { return system_error(errno); }

std::expected<std::uint64_t, std::error_code> raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::unexpected(last_error());
  if (limit.rlim_cur == limit.rlim_max) return limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::unexpected(last_error());
  return limit.rlim_cur;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::expected<void, std::error_code> Fd::close() {
  // Ownership is given up before the close, so the destructor cannot close the number again after
  // a failure, when it may already belong to another file.
  const int fd = release();
  if (fd >= 0 && ::close(fd) != 0) return std::unexpected(last_error());
  return {};
}

}  // namespace velmora::fs
