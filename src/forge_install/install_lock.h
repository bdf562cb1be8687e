// One install at a time per work folder: two launches of the same loader
// version (two windows, or two launchers) never run processors over each
// other; the second waits, then finds the install done.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>

#include "forge_install/error.h"
#include "platform/fs/fd.h"

namespace velmora::forge_install {

class InstallLock {
 public:
  // Blocks until this process and every other one have let go of the folder
  // ("install.lock" inside it, created as needed).
  static std::expected<InstallLock, ForgeInstallError> acquire(const std::filesystem::path& work_dir);

 private:
  InstallLock(std::shared_ptr<std::mutex> mutex, std::unique_lock<std::mutex> local, fs::Fd file);
  std::shared_ptr<std::mutex> mutex_;  // keeps the folder's mutex alive while held
  std::unique_lock<std::mutex> local_;
  fs::Fd file_;  // flock() held while open
};

}  // namespace velmora::forge_install
