// A file descriptor that closes itself and can be handed on.
#pragma once

#include <utility>

namespace velmora::process {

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
  void reset();

 private:
  int fd_ = -1;
};

}  // namespace velmora::process
