// Replacing a store file (settings, profiles, installed modpacks).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora::fs {

// A store save that did not happen; the commands answer it as "erreur
// disque: {the system's text}".
struct SaveError {
  std::error_code error;
  std::string text() const;
};

// Writes the text `make_text` gives over `path` atomically and durably with
// mode 0600. What stands there and is no store is kept first: a file whose
// text `reads_back` refuses (a bad file kept from start-up) is copied beside
// it, and an entry that is no file to copy (a folder, a FIFO, a device, a file
// past the 16 MB of a document) is moved aside (files.h). Nothing is written,
// and the error says why, when the text cannot be made (it throws: EINVAL),
// when what stands there cannot be kept (a file that cannot be read, a copy
// that cannot be made whole: it is never lost to a save), or when the write
// fails (the old file then stays as it was).
[[nodiscard]] std::expected<void, SaveError> replace_store_file(
    const std::filesystem::path& path, const std::function<std::string()>& make_text,
    const std::function<bool(std::string_view)>& reads_back);

}  // namespace velmora::fs
