/*
 * Opens a file once for use as a request body and reads it by position, so that copies can share
 * one descriptor while each transfer brings its own offset.
 */
#include "platform/http/file_body.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/whole_io.h"

namespace velmora::http {

std::expected<FileBody, std::error_code> FileBody::open(const std::filesystem::path& path) {
  fs::Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!file) return std::unexpected(fs::last_error());
  struct stat info {};
  // Asking the descriptor rather than the path ties the type and the length to the very file that
  // was opened.
  if (::fstat(file.get(), &info) != 0) return std::unexpected(fs::last_error());
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  return FileBody(std::make_shared<const fs::Fd>(std::move(file)), static_cast<std::uint64_t>(info.st_size));
}

std::expected<std::size_t, std::error_code> FileBody::read_at(std::uint64_t offset, char* buffer,
                                                              std::size_t size) const {
  return fs::read_at(file_->get(), offset, buffer, size);
}

}  // namespace velmora::http
