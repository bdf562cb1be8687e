// A store file that cannot be read is about to be replaced by a fresh state;
// its bytes are kept beside it first, so that a bad file is never lost.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/fs/fd.h"
#include "platform/fs/files.h"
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

std::filesystem::path copy_name(const std::filesystem::path& path, const std::string& stamp, int attempt) {
  std::string name = path.filename().string() + ".invalid-" + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return path.parent_path() / name;
}

// Creates the copy under the first free name; O_EXCL makes "free" exact even
// when two copies are kept in the same second.
Fd create_copy(const std::filesystem::path& path, mode_t mode) {
  const std::string stamp = utc_stamp();
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const std::filesystem::path target = copy_name(path, stamp, attempt);
    Fd file(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (file || errno != EEXIST) return file;
  }
  return Fd();
}

}  // namespace

void keep_invalid_copy(const std::filesystem::path& path) {
  Fd source(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source) return;
  struct stat info {};
  if (::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  auto bytes = read_all(source.get());
  if (!bytes) return;
  Fd copy = create_copy(path, info.st_mode & 0777);
  if (!copy) return;
  // open() applies the umask; set the source's exact permissions on the descriptor.
  ::fchmod(copy.get(), info.st_mode & 0777);
  if (write_all(copy.get(), *bytes)) ::fsync(copy.get());
}

bool set_aside_invalid(const std::filesystem::path& path) {
  const std::string stamp = utc_stamp();
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const std::filesystem::path target = copy_name(path, stamp, attempt);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace velmora::fs
