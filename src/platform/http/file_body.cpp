#include "platform/http/file_body.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmora::http {

std::expected<FileBody, std::error_code> FileBody::open(const std::filesystem::path& path) {
  fs::Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!file) return std::unexpected(fs::last_error());
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(fs::last_error());
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  return FileBody(std::make_shared<const fs::Fd>(std::move(file)), static_cast<std::uint64_t>(info.st_size));
}

std::expected<std::size_t, std::error_code> FileBody::read_at(std::uint64_t offset, char* buffer,
                                                              std::size_t size) const {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(file_->get(), buffer + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(fs::last_error());
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace velmora::http
