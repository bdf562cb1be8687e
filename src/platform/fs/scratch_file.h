// A work file that goes when its value does: a downloaded or written archive
// read once and thrown away. Its name is a temporary sibling of the name
// given (files.h), so what a crash leaves behind is swept at start-up.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <system_error>

#include "platform/fs/fd.h"

namespace velmora::fs {

// A file with no name in `folder` (O_TMPFILE), open for reading and writing:
// nothing is left of it once its descriptor is closed, whatever ends the
// process. EOPNOTSUPP on a file system without such files.
std::expected<Fd, std::error_code> open_nameless_file(const std::filesystem::path& folder,
                                                      mode_t mode = 0600);
// Gives the nameless file open at `file` the name `path`, which must not exist.
std::expected<void, std::error_code> name_nameless_file(const Fd& file, const std::filesystem::path& path);

// A work file with no name in `folder`, for data read back and thrown away:
// nameless where the file system allows, else made under a temporary sibling
// name removed at once.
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
