// Reading zip archives (jars, modpack archives) over libzip.
//
// Stored, deflate and bzip2 entries are read by libzip; zstd entries (method
// 93) are read raw and inflated with libzstd, their CRC-32 checked at the end
// like the others. Entry content is streamed in pieces, never held whole
// unless asked for, and never past the size the archive declares for it: the
// first byte beyond stops the read with the damaged-entry error ("Zip archive
// inconsistent") before it reaches the caller, whatever the method.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::zip {

struct Error {
  std::string cause;  // libzip's or libzstd's own wording
  const std::string& text() const { return cause; }
};

template <class T>
using Result = std::expected<T, Error>;

inline constexpr std::uint16_t method_stored = 0;
inline constexpr std::uint16_t method_deflate = 8;
inline constexpr std::uint16_t method_bzip2 = 12;
inline constexpr std::uint16_t method_zstd = 93;

struct EntryInfo {
  std::size_t index = 0;
  std::string name;  // as stored in the archive
  std::uint64_t size = 0;             // uncompressed
  std::uint64_t compressed_size = 0;
  std::uint16_t method = method_stored;
  // A folder entry: the name ends with "/" or "\".
  bool is_directory() const;
};

// Called with each piece of an entry's content; false stops the read.
using ChunkSink = std::function<bool(std::string_view chunk)>;

class Archive {
 public:
  static Result<Archive> open_file(const std::filesystem::path& path);
  static Result<Archive> open_memory(std::string bytes);

  ~Archive();
  Archive(Archive&&) noexcept;
  Archive& operator=(Archive&&) noexcept;

  std::size_t size() const;  // number of entries
  Result<EntryInfo> entry(std::size_t index) const;
  Result<std::vector<EntryInfo>> entries() const;
  std::optional<std::size_t> find(std::string_view name) const;  // exact name

  // Streams the decompressed content of entry `index`. Fails when the entry
  // cannot be opened, its data is damaged (CRC included), or `sink` stops.
  Result<void> read(std::size_t index, const ChunkSink& sink) const;
  // Opens the entry first, so "cannot be opened" and "damaged while reading"
  // can be told apart by the caller: `opened` is set once the entry is open.
  Result<void> read(std::size_t index, const ChunkSink& sink, bool& opened) const;
  Result<std::string> read_all(std::size_t index) const;

 private:
  struct Impl;
  explicit Archive(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::zip
