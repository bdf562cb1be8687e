/*
 * Puts new bytes in place of a program file, stopping at the first step that fails, and finds the
 * running program's path.
 */
#include "shell/updater/replace_executable.h"

#include <sys/stat.h>

#include <string>
#include <system_error>

#include "platform/fs/atomic_file.h"
#include "platform/fs/fd.h"
#include "platform/fs/files.h"

namespace velmora::shell::updater {

namespace {

UpdateError disk_error(const std::error_code& error) {
  return {UpdateError::Kind::disk, fs::disk_error_text(error)};
}

}  // namespace

std::expected<void, UpdateError> replace_executable(const std::filesystem::path& executable,
                                                    std::string_view new_bytes) {
  struct stat old_file {};
  // Read before anything is written: the rename at commit puts another file at this path, and a
  // missing executable ends here with no temporary file made.
  if (::stat(executable.c_str(), &old_file) != 0) return std::unexpected(disk_error(fs::last_error()));
  auto file = fs::AtomicFile::create(executable, {0600, fs::Sync::durable});
  if (!file) return std::unexpected(disk_error(file.error()));
  if (auto written = file->write(new_bytes); !written) return std::unexpected(disk_error(written.error()));
  // The temporary file starts as 0600, so without this step the new program could not be run. The
  // mask drops the file type: 0100755 gives 0755.
  if (::fchmod(file->fd(), old_file.st_mode & 07777) != 0)
    return std::unexpected(disk_error(fs::last_error()));
  if (auto committed = file->commit(); !committed) return std::unexpected(disk_error(committed.error()));
  return {};
}

// An unreadable link gives an empty path instead of an exception.
std::filesystem::path current_executable() {
  std::error_code ignored;
  return std::filesystem::read_symlink("/proc/self/exe", ignored);
}

}  // namespace velmora::shell::updater
