#include "platform/fs/store_file.h"

#include <exception>
#include <new>

#include "errors/forms.h"
#include "platform/fs/files.h"
#include "platform/fs/regular_file.h"

namespace velmora::fs {

std::string SaveError::text() const {
  // The system's own text for it would be English.
  if (error == std::errc::not_enough_memory) return errors::disk("mémoire insuffisante");
  return errors::disk(disk_error_text(error));
}

namespace {

// What no store file can be, whatever it holds: a folder, a FIFO, a socket,
// a device, a file past a store's bound.
bool is_no_file(const std::error_code& error) {
  return error == std::errc::is_a_directory || error == std::errc::invalid_argument ||
         error == std::errc::file_too_large || error == std::errc::no_such_device_or_address;
}

// Keeps what stands at `path` when it is no store to read back, so that the
// save never loses it.
std::expected<void, std::error_code> keep_bad_file(const std::filesystem::path& path,
                                                   const std::function<bool(std::string_view)>& reads_back,
                                                   std::size_t limit) {
  auto old = read_store_file(path, limit);
  if (old) return reads_back(*old) ? std::expected<void, std::error_code>() : keep_invalid_copy(path);
  if (old.error() == std::errc::no_such_file_or_directory) return {};
  // There are no bytes to copy: the entry itself is moved aside.
  if (is_no_file(old.error())) return set_aside_invalid(path);
  return std::unexpected(old.error());
}

}  // namespace

std::expected<std::string, std::error_code> read_store_file(const std::filesystem::path& path,
                                                            std::size_t limit) {
  return read_document_file(path, limit);
}

std::expected<void, SaveError> replace_store_file(const std::filesystem::path& path,
                                                  const std::function<std::string()>& make_text,
                                                  const std::function<bool(std::string_view)>& reads_back,
                                                  std::size_t limit) {
  return unless_out_of_memory([&]() -> std::expected<void, SaveError> {
    std::string text;
    try {
      text = make_text();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      return std::unexpected(SaveError{std::make_error_code(std::errc::invalid_argument)});
    }
    // Written, it would read at the next start as a damaged store, and the save after that would start an
    // empty one.
    if (text.size() > limit)
      return std::unexpected(SaveError{std::make_error_code(std::errc::file_too_large)});
    if (auto kept = keep_bad_file(path, reads_back, limit); !kept)
      return std::unexpected(SaveError{kept.error()});
    if (auto written = write_file_atomic(path, text, Access::owner_only); !written)
      return std::unexpected(SaveError{written.error()});
    return {};
  });
}

}  // namespace velmora::fs
