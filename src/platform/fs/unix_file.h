// A file descriptor that closes itself, with the read and write loops the
// file helpers share. Failures are the operating system's error codes.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora::fs {

// The current errno as an error code.
std::error_code last_error();

class UnixFile {
 public:
  explicit UnixFile(int descriptor) : fd_(descriptor) {}
  ~UnixFile();
  UnixFile(const UnixFile&) = delete;
  UnixFile& operator=(const UnixFile&) = delete;
  UnixFile(UnixFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UnixFile& operator=(UnixFile&&) = delete;

  explicit operator bool() const { return fd_ >= 0; }
  int get() const { return fd_; }

  std::expected<std::string, std::error_code> read_all();
  std::expected<void, std::error_code> write_all(std::string_view bytes);
  // Closes now, reporting a failed close (a delayed write error).
  std::expected<void, std::error_code> close();

 private:
  int fd_;
};

}  // namespace velmora::fs
