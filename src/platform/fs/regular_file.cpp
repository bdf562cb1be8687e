/*
 * Opens a path without blocking, checks the type on the open descriptor, and only then reads.
 * read_document_file and read_file_tail both go through open_regular_file, which hands its
 * descriptor to regular_file. The check and the reads share one descriptor, so a rename in between
 * cannot change which file is read.
 */
#include "platform/fs/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "platform/fs/whole_io.h"

namespace velmora::fs {

std::expected<RegularFile, std::error_code> regular_file(Fd file) {
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(last_error());
  if (S_ISDIR(info.st_mode)) return std::unexpected(system_error(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(system_error(EINVAL));
  // Clears O_NONBLOCK alone and keeps the other status flags.
  if (::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK) != 0)
    return std::unexpected(last_error());
  return RegularFile{std::move(file), static_cast<std::uint64_t>(info.st_size), info.st_mode & 07777u};
}

std::expected<RegularFile, std::error_code> open_regular_file(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO would wait for a writer that may never come.
  Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) return std::unexpected(last_error());
  return regular_file(std::move(file));
}

std::expected<std::string, std::error_code> read_document_file(const std::filesystem::path& path,
                                                               std::size_t limit) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(file.error());
  // Refuses on the size seen at opening before reading anything; read_all gets the limit too, as
  // the file may have grown.
  if (file->size > limit) return std::unexpected(system_error(EFBIG));
  return read_all(file->fd.get(), limit);
}

std::expected<FileTail, std::error_code> read_file_tail(const std::filesystem::path& path,
                                                        std::size_t limit) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(file.error());
  FileTail tail;
  // With 1000 bytes and a limit of 300, before is 700 and the read starts there; a file of 200
  // bytes gives 0 and is read whole.
  tail.before = file->size > limit ? file->size - limit : 0;
  tail.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(file->size, limit)));
  auto read = read_at(file->fd.get(), tail.before, tail.bytes.data(), tail.bytes.size());
  if (!read) return std::unexpected(read.error());
  tail.bytes.resize(*read);  // shorter when the file shrank meanwhile
  return tail;
}

}  // namespace velmora::fs
