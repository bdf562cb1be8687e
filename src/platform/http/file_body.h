// A request body read from a file while it is sent, so that an upload of any
// size holds no more than libcurl's buffer in memory.
//
// The file is opened once, and its length taken then is what the request
// announces (Content-Length) and sends. Copies share the open file; each
// transfer keeps its own place in it, so a redirect that sends the body again
// starts it over. A file that comes out shorter than its announced length
// while it is read fails the transfer like a connection that broke.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/fs/fd.h"

namespace velmora::http {

class FileBody {
 public:
  // Opens a regular file for reading; a folder or another kind of file is refused.
  static std::expected<FileBody, std::error_code> open(const std::filesystem::path& path);

  std::uint64_t length() const { return length_; }
  // Up to `size` bytes from `offset` into `buffer`; fewer only at the end of the file.
  std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset, char* buffer,
                                                      std::size_t size) const;

 private:
  FileBody(std::shared_ptr<const fs::Fd> file, std::uint64_t length)
      : file_(std::move(file)), length_(length) {}

  std::shared_ptr<const fs::Fd> file_;
  std::uint64_t length_ = 0;
};

}  // namespace velmora::http
