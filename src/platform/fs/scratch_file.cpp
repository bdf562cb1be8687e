#include "platform/fs/scratch_file.h"

#include <unistd.h>

#include <utility>

#include "platform/fs/files.h"

namespace velmora::fs {

ScratchFile::ScratchFile(const std::filesystem::path& name) : path_(temporary_sibling(name)) {}

ScratchFile::~ScratchFile() { remove(); }

ScratchFile::ScratchFile(ScratchFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void ScratchFile::remove() {
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace velmora::fs
