// Reading zip archives (jars, modpack archives) over libzip.
//
// Stored, deflate and bzip2 entries are read by libzip; zstd entries (method
// 93) are read raw and inflated with libzstd, their CRC-32 checked at the end
// like the others. Entry content is streamed in pieces, never held whole
// unless asked for, and must be exactly the size the archive declares for it,
// whatever the method: the first byte beyond stops the read before it reaches
// the caller, and an entry that ends short fails at its end, both with the
// damaged-entry error ("Zip archive inconsistent").
//
// An archive file is read where it lies, never loaded whole into memory. One
// whose entries share bytes with one another or with the central directory,
// or lie past its end, whose closing end record names a directory that does
// not end right before it or whose end records name different directories,
// or whose local header names another file than its central record, does
// not open (layout.h), as Kind::archive with one of the refusal texts below.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace velmora::zip {

struct Error {
  enum class Kind {
    archive,    // the archive or an entry is damaged, or not an archive at all
    file,       // the archive's file could not be opened: `system` says why
    too_large,  // an entry read whole declares more than the caller takes
  };
  std::string cause;  // libzip's or libzstd's own wording, or the too-large text below
  Kind kind = Kind::archive;
  std::error_code system{};  // for Kind::file
  const std::string& text() const { return cause; }
};

// The refusals of an archive whose layout does not hold (layout.h).
inline constexpr std::string_view overlapping_entries_text = "entrées qui se chevauchent";
inline constexpr std::string_view several_directories_text = "plusieurs répertoires centraux";
inline constexpr std::string_view foreign_local_header_text = "en-tête local d'un autre fichier";

// The too-large text: "entrée "NAME" trop volumineuse (plus de N octets)".
std::string too_large_text(std::string_view name, std::uint64_t limit);

template <class T>
using Result = std::expected<T, Error>;

inline constexpr std::uint16_t method_stored = 0;
inline constexpr std::uint16_t method_deflate = 8;
inline constexpr std::uint16_t method_bzip2 = 12;
inline constexpr std::uint16_t method_zstd = 93;

struct EntryInfo {
  std::size_t index = 0;
  std::string name;        // as stored in the archive
  std::uint64_t size = 0;  // uncompressed
  std::uint64_t compressed_size = 0;
  std::uint16_t method = method_stored;
  // A folder entry: the name ends with "/" or "\".
  bool is_directory() const;
};

// Called with each piece of an entry's content; false stops the read.
using ChunkSink = std::function<bool(std::string_view chunk)>;

class Archive {
 public:
  // A file that cannot be opened, a folder (EISDIR) or anything else that is
  // no regular file (a FIFO, a device: EINVAL, found without waiting on it)
  // fails as Kind::file with the system's error; one that is no zip archive
  // as Kind::archive.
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
  // The whole content of an entry taken into memory (a document): refused as
  // Kind::too_large, before anything is read, when the archive declares more
  // than `max_bytes` for it; `opened` as in read().
  Result<std::string> read_bounded(std::size_t index, std::uint64_t max_bytes, bool& opened) const;

 private:
  struct Impl;
  explicit Archive(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::zip
