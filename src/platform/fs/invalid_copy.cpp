// A store file that cannot be read is about to be replaced by a fresh state;
// its bytes are kept beside it first, so that a bad file is never lost.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "platform/fs/fd.h"
#include "platform/fs/files.h"
#include "platform/fs/regular_file.h"
#include "platform/fs/store_file.h"
#include "platform/fs/whole_io.h"

namespace velmora::fs {
namespace {

// "YYYYmmddTHHMMSSZ" in UTC.
std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

std::string copy_prefix(std::string_view file_name) { return std::string(file_name) + ".invalid-"; }

std::filesystem::path copy_name(const std::filesystem::path& path, const std::string& stamp, int attempt) {
  std::string name = copy_prefix(path.filename().string()) + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return path.parent_path() / name;
}

// The copy being made, under the first free name; O_EXCL makes "free" exact
// even when two copies are kept in the same second.
struct Copy {
  Fd file;
  std::filesystem::path path;
};

std::expected<Copy, std::error_code> create_copy(const std::filesystem::path& path, mode_t mode) {
  const std::string stamp = utc_stamp();
  for (int attempt = 1; attempt < 1000; ++attempt) {
    std::filesystem::path target = copy_name(path, stamp, attempt);
    Fd file(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (file) return Copy{std::move(file), std::move(target)};
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  return std::unexpected(system_error(EEXIST));
}

// The bytes, their permissions (open() applied the umask) and their flush.
std::expected<void, std::error_code> fill_copy(Copy& copy, std::string_view bytes, mode_t mode) {
  if (::fchmod(copy.file.get(), mode) != 0) return std::unexpected(last_error());
  if (auto written = write_all(copy.file.get(), bytes); !written) return written;
  if (::fsync(copy.file.get()) != 0) return std::unexpected(last_error());
  return copy.file.close();
}

}  // namespace

std::expected<void, std::error_code> keep_invalid_copy(const std::filesystem::path& path) {
  auto source = open_regular_file(path);
  if (!source) return std::unexpected(source.error());
  auto bytes = read_all(source->fd.get(), max_store_bytes);
  if (!bytes) return std::unexpected(bytes.error());
  const mode_t mode = source->mode & 0777;
  auto copy = create_copy(path, mode);
  if (!copy) return std::unexpected(copy.error());
  if (auto filled = fill_copy(*copy, *bytes, mode); !filled) {
    // A partial copy is no copy: each failed save would leave one more.
    ::unlink(copy->path.c_str());
    return filled;
  }
  return {};
}

bool is_invalid_copy_name(std::string_view name, std::string_view file_name) {
  return name.starts_with(copy_prefix(file_name));
}

std::expected<void, std::error_code> set_aside_invalid(const std::filesystem::path& path) {
  const std::string stamp = utc_stamp();
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const std::filesystem::path target = copy_name(path, stamp, attempt);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  return std::unexpected(system_error(EEXIST));
}

}  // namespace velmora::fs
