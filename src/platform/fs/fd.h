// The one owner of a file descriptor in the launcher: it closes itself, can be
// handed on (moved), and reports a failed close when asked to close now.
#pragma once

#include <cstdint>
#include <expected>
#include <system_error>
#include <utility>

namespace velmora::fs {

// An errno value as an error code, and the current errno as one.
std::error_code system_error(int errno_value);
std::error_code last_error();

// Raises this process's soft limit on open descriptors to its hard one, as
// programs that open many files do at start (the usual soft limit of 1,024
// is kept low for old select() users, which the launcher is not). Gives the
// soft limit in force after the call.
std::expected<std::uint64_t, std::error_code> raise_descriptor_limit();

class Fd {
 public:
  Fd() = default;
  explicit Fd(int descriptor) : fd_(descriptor) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  explicit operator bool() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Closes the descriptor, if any, ignoring the outcome.
  void reset();
  // Gives up ownership without closing.
  int release() { return std::exchange(fd_, -1); }
  // Closes now, reporting a failed close (a delayed write error).
  std::expected<void, std::error_code> close();

 private:
  int fd_ = -1;
};

}  // namespace velmora::fs
