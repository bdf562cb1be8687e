/*
 * Opens a file and a socket pair that stay open across exec, confirms that with fcntl, and records
 * what /proc shows for each one, so that numbers and targets keep the same order.
 */
#include "support/planted_descriptors.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace velmora::test {

std::string descriptor_target(int fd) {
  // A descriptor that is not open gives an empty string: the error is taken here, not thrown.
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

PlantedDescriptors::PlantedDescriptors() {
  write_text(dir_ / "planted", "planted");
  const int file = ::open((dir_ / "planted").c_str(), O_RDONLY);  // no O_CLOEXEC on purpose
  int pair[2] = {-1, -1};
  if (file < 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
    throw std::runtime_error("cannot plant descriptors");
  numbers_ = {file, pair[0], pair[1]};
  for (int fd : numbers_) {
    if (::fcntl(fd, F_GETFD) & FD_CLOEXEC) throw std::runtime_error("planted descriptor closes on exec");
    targets_.push_back(descriptor_target(fd));
  }
}

PlantedDescriptors::~PlantedDescriptors() {
  for (int fd : numbers_) ::close(fd);
}

}  // namespace velmora::test
