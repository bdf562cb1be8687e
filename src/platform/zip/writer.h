// Writing zip archives with deflate, over libzip. The archive is built in a
// temporary sibling and renamed over the target when closed, so a failed
// write leaves the old file or none. Options make an archive the same bytes
// for the same content: one deflate level, one time and one mode for every
// entry (an archive shared between players needs level 6, a fixed time and
// mode 100644).
#pragma once

#include <cstdint>
#include <ctime>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/zip/reader.h"

namespace velmora::zip {

struct WriterOptions {
  // zlib's deflate level, 1 (fastest) to 9 (smallest); 0 is zlib's default (6).
  int compression_level = 0;
  // The time of every entry, written as zip writes times (local time, in
  // steps of two seconds); none: the time of writing, or the source file's.
  std::optional<std::time_t> modification_time;
  // The Unix mode of every entry, folders included (0100644: a plain file
  // readable by all); none: libzip's own.
  std::optional<std::uint32_t> unix_mode;
};

class Writer {
 public:
  static Result<Writer> create(const std::filesystem::path& path, const WriterOptions& options = {});

  ~Writer();  // discards an archive that was never closed
  Writer(Writer&&) noexcept;
  Writer& operator=(Writer&&) noexcept;

  // `name` uses "/" between folders; adding a name twice replaces the first.
  Result<void> add_bytes(std::string_view name, std::string bytes);
  Result<void> add_file(std::string_view name, const std::filesystem::path& source);
  Result<void> add_directory(std::string_view name);
  // Writes the archive and renames it over the target.
  Result<void> close();

 private:
  struct Impl;
  explicit Writer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::zip
