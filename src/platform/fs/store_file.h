// Reading and replacing a store file (settings, profiles, installed modpacks).
//
// The launcher's own store files have a bound of their own, far above any
// real store (a heavy player's "modpacks.json" grows some 400 bytes an item,
// and a text of control characters six times its length once escaped), on
// reading and on saving alike: a save that the next start could not read
// back is refused, never written. Documents from outside keep the 16 MB of
// regular_file.h.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

namespace velmora::fs {

inline constexpr std::size_t max_store_bytes = std::size_t{256} * 1024 * 1024;

// A store save that did not happen; the commands answer it as "erreur
// disque: {the system's text}", or "erreur disque: mémoire insuffisante" for
// ENOMEM.
struct SaveError {
  std::error_code error;
  std::string text() const;
};

// The result of `save` (a store's save, or a change and its save), or ENOMEM
// when memory runs out on its way (std::bad_alloc while the changed copy, its
// text or the old file's read-back is made): nothing is written, and the
// change fails as any failed save does.
template <class Save>
auto unless_out_of_memory(const Save& save) -> std::invoke_result_t<const Save&> {
  try {
    return save();
  } catch (const std::bad_alloc&) {
    return std::unexpected(SaveError{std::make_error_code(std::errc::not_enough_memory)});
  }
}

// The whole text of the store file `path`, read as regular_file.h reads a
// document, refused past `limit` with EFBIG.
std::expected<std::string, std::error_code> read_store_file(const std::filesystem::path& path,
                                                            std::size_t limit = max_store_bytes);

// How a start found a store file: the record `parse` made of its text, or
// none; `unreadable` when a file stood there but gave no record (it could not
// be read, `parse` refused it, or memory could not hold it: std::bad_alloc
// while it was read or parsed), so that the records it holds are unknown.
template <class T>
struct StoreRead {
  std::optional<T> record;
  bool unreadable = false;
};

// Reads the store file `path` (read_store_file) and parses its text with
// `parse`, which gives the record or none (a std::expected or a std::optional).
template <class Parse>
auto read_store(const std::filesystem::path& path, const Parse& parse)
    -> StoreRead<typename std::invoke_result_t<const Parse&, std::string_view>::value_type> {
  try {
    auto text = read_store_file(path);
    if (!text) return {std::nullopt, text.error() != std::errc::no_such_file_or_directory};
    auto record = parse(std::string_view(*text));
    if (!record) return {std::nullopt, true};
    return {std::move(*record), false};
  } catch (const std::bad_alloc&) {
    // A store too large for the memory left reads as a damaged one; it stays on disk as it is.
    return {std::nullopt, true};
  }
}

// Writes the text `make_text` gives over `path` atomically and durably with
// mode 0600. What stands there and is no store is kept first: a file whose
// text `reads_back` refuses (a bad file kept from start-up) is copied beside
// it, and an entry that is no file to copy (a folder, a FIFO, a device, a file
// past `limit`) is moved aside (files.h). Nothing is written, and the error
// says why, when the text cannot be made (it throws: EINVAL, or ENOMEM for
// std::bad_alloc), when it would pass `limit` (EFBIG: the next start could
// not read it back), when what stands there cannot be kept (a file that
// cannot be read, a copy that cannot be made whole, memory too short to read
// it back: it is never lost to a save), or when the write fails (the old file
// then stays as it was).
[[nodiscard]] std::expected<void, SaveError> replace_store_file(
    const std::filesystem::path& path, const std::function<std::string()>& make_text,
    const std::function<bool(std::string_view)>& reads_back, std::size_t limit = max_store_bytes);

}  // namespace velmora::fs
