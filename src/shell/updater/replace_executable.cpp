#include "shell/updater/replace_executable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/fs/files.h"

namespace velmora::shell::updater {

namespace {

UpdateError disk_error(int code) {
  return {UpdateError::Kind::disk, fs::disk_error_text(std::error_code(code, std::generic_category()))};
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::expected<void, UpdateError> replace_executable(const std::filesystem::path& executable,
                                                    std::string_view new_bytes) {
  struct stat old_file {};
  if (::stat(executable.c_str(), &old_file) != 0) return std::unexpected(disk_error(errno));
  std::string temporary =
      (executable.parent_path() / ("." + executable.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return std::unexpected(disk_error(errno));
  auto fail = [&](int code) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return std::unexpected(disk_error(code));
  };
  if (!write_all(fd, new_bytes)) return fail(errno);
  if (::fchmod(fd, old_file.st_mode & 07777) != 0) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int code = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(disk_error(code));
  }
  if (::rename(temporary.c_str(), executable.c_str()) != 0) {
    int code = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(disk_error(code));
  }
  return {};
}

std::filesystem::path current_executable() {
  std::error_code ignored;
  return std::filesystem::read_symlink("/proc/self/exe", ignored);
}

}  // namespace velmora::shell::updater
