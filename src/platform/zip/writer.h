// Writing zip archives with deflate, over libzip. The archive is built in a
// temporary sibling and renamed over the target when closed, so a failed
// write leaves the old file or none.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/zip/reader.h"

namespace velmora::zip {

class Writer {
 public:
  static Result<Writer> create(const std::filesystem::path& path);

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
