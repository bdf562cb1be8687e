#include "shell/updater/replace_executable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/fs/fd.h"
#include "platform/fs/files.h"
#include "platform/fs/whole_io.h"

namespace velmora::shell::updater {

namespace {

UpdateError disk_error(int code) {
  return {UpdateError::Kind::disk, fs::disk_error_text(std::error_code(code, std::generic_category()))};
}

}  // namespace

std::expected<void, UpdateError> replace_executable(const std::filesystem::path& executable,
                                                    std::string_view new_bytes) {
  struct stat old_file {};
  if (::stat(executable.c_str(), &old_file) != 0) return std::unexpected(disk_error(errno));
  std::string temporary =
      (executable.parent_path() / ("." + executable.filename().string() + ".update-XXXXXX")).string();
  fs::Fd file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file) return std::unexpected(disk_error(errno));
  auto fail = [&](int code) {
    file.reset();
    ::unlink(temporary.c_str());
    return std::unexpected(disk_error(code));
  };
  if (auto written = fs::write_all(file.get(), new_bytes); !written) return fail(written.error().value());
  if (::fchmod(file.get(), old_file.st_mode & 07777) != 0) return fail(errno);
  if (::fsync(file.get()) != 0) return fail(errno);
  if (auto closed = file.close(); !closed) {
    ::unlink(temporary.c_str());
    return std::unexpected(disk_error(closed.error().value()));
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
