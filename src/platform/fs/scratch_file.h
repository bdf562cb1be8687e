// A work file that goes when its value does: a downloaded or written archive
// read once and thrown away. Its name is a temporary sibling of the name
// given (files.h), so what a crash leaves behind is swept at start-up.
#pragma once

#include <filesystem>

namespace velmora::fs {

class ScratchFile {
 public:
  // A fresh temporary name beside `name`; no file is made yet.
  explicit ScratchFile(const std::filesystem::path& name);
  // Removes the file, if any (a link there is removed, not followed).
  ~ScratchFile();
  ScratchFile(ScratchFile&& other) noexcept;
  ScratchFile& operator=(ScratchFile&& other) noexcept;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  void remove();

  std::filesystem::path path_;  // empty once moved from
};

}  // namespace velmora::fs
