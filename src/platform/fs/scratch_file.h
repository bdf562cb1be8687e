// A work file that goes when its value does: a downloaded or written archive
// read once and thrown away. Its name is a temporary sibling of the name
// given (files.h), so what a crash leaves behind is swept at start-up.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

#include "platform/fs/fd.h"

namespace velmora::fs {

// A work file with no name in `folder`, open for reading and writing: nothing
// is left of it once its descriptor is closed, whatever ends the process. On
// a file system without unnamed files, a temporary sibling name is made and
// removed at once.
std::expected<Fd, std::error_code> open_unnamed_file(const std::filesystem::path& folder);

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
