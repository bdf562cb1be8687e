// Opening a file that must be a regular one (a store file, an archive, a
// document), so that what stands in its place never holds the reader: a FIFO
// is opened without waiting for a writer, and a FIFO, a socket, a device (a
// link to /dev/zero) or a folder is refused before anything is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/fs/fd.h"

namespace velmora::fs {

// A document read whole into memory (a store file, an API answer, a manifest,
// an index inside an archive) is refused past this many bytes.
inline constexpr std::size_t max_document_bytes = 16 * 1024 * 1024;

struct RegularFile {
  Fd fd;
  std::uint64_t size = 0;  // as it stood when checked
  unsigned mode = 0;       // its permission bits
};

// `file` when it is a regular file, made blocking again: EISDIR for a folder,
// EINVAL for anything else that is no regular file.
std::expected<RegularFile, std::error_code> regular_file(Fd file);

// `path` (links followed) opened for reading without waiting, then checked as
// regular_file does.
std::expected<RegularFile, std::error_code> open_regular_file(const std::filesystem::path& path);

// The whole text of the regular file `path` (open_regular_file), refused past
// `limit` with EFBIG, whatever its size said when it was opened.
std::expected<std::string, std::error_code> read_document_file(const std::filesystem::path& path,
                                                               std::size_t limit = max_document_bytes);

// The end of the regular file `path` (open_regular_file) as it stands: its
// last `limit` bytes, and how many bytes came before them.
struct FileTail {
  std::string bytes;
  std::uint64_t before = 0;
};
std::expected<FileTail, std::error_code> read_file_tail(const std::filesystem::path& path, std::size_t limit);

}  // namespace velmora::fs
