#include "forge_install/install_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <map>
#include <system_error>

#include "platform/fs/fd.h"

namespace velmora::forge_install {

namespace {

namespace stdfs = std::filesystem;

// flock() alone would do across processes; the mutex keeps the threads of
// this process in line without each holding a descriptor of its own.
// The registry is the one shared place that knows which folders are in use.
std::shared_ptr<std::mutex> folder_mutex(const stdfs::path& work_dir) {
  static std::mutex registry_mutex;
  static std::map<stdfs::path, std::weak_ptr<std::mutex>> registry;
  std::lock_guard guard(registry_mutex);
  std::weak_ptr<std::mutex>& slot = registry[work_dir.lexically_normal()];
  auto mutex = slot.lock();
  if (!mutex) {
    mutex = std::make_shared<std::mutex>();
    slot = mutex;
  }
  return mutex;
}

}  // namespace

InstallLock::InstallLock(std::shared_ptr<std::mutex> mutex, std::unique_lock<std::mutex> local, fs::Fd file)
    : mutex_(std::move(mutex)), local_(std::move(local)), file_(std::move(file)) {}

std::expected<InstallLock, ForgeInstallError> InstallLock::acquire(const stdfs::path& work_dir) {
  auto mutex = folder_mutex(work_dir);
  std::unique_lock local(*mutex);
  fs::Fd file(::open((work_dir / "install.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!file) return std::unexpected(ForgeInstallError::disk(fs::last_error()));
  while (::flock(file.get(), LOCK_EX) != 0)
    if (errno != EINTR) return std::unexpected(ForgeInstallError::disk(fs::last_error()));
  return InstallLock(std::move(mutex), std::move(local), std::move(file));
}

}  // namespace velmora::forge_install
