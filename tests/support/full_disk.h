// A small tmpfs mounted over one folder, to be filled to its last block: the
// disk of that folder full, for as long as the value lives, without touching
// the disk the other tests use. Mounting needs root (as the tests run here
// and in CI); where it is refused, `refusal()` says why and the test skips.
//
//   test::FullDisk disk(dir / "config");
//   if (!disk.refusal().empty()) GTEST_SKIP() << disk.refusal();
//   ... write what must be there ...
//   disk.fill();
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace velmora::test {

class FullDisk {
 public:
  explicit FullDisk(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0)
      refusal_ = std::string("tmpfs cannot be mounted here: ") + std::strerror(errno);
  }
  ~FullDisk() {
    if (refusal_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  const std::string& refusal() const { return refusal_; }

  // Writes a filler file until the disk has no block left.
  void fill() const {
    const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  // The filler removed: the disk has room again.
  void free_space() const { std::filesystem::remove(filler()); }

 private:
  std::filesystem::path filler() const { return folder_ / ".filler"; }

  std::filesystem::path folder_;
  std::string refusal_;
};

}  // namespace velmora::test
