// Atomic writing of files, and what becomes of a bad store file. Files are
// read through regular_file.h.
//
// Every store file, and every file whose presence later counts as done, is
// written to a sibling temporary file, flushed and renamed over the target: a
// failed write leaves the old file or none.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora::fs {

// Who may read a written file: owner_only (0600) for store and key files.
enum class Access { normal, owner_only };

// "erreur disque: " cause for an operating-system failure:
// the system's message followed by " (os error N)".
std::string disk_error_text(const std::error_code& error);

// Writes `bytes` to a temporary sibling, flushes it, and renames it over `path`.
// The parent folder must exist.
std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& path,
                                                       std::string_view bytes,
                                                       Access access = Access::normal);

// A sibling temporary name for `path` that no other writer uses:
// ".NAME.tmp-PID-COUNT-RANDOM".
std::filesystem::path temporary_sibling(const std::filesystem::path& path);

// True for a file name that temporary_sibling gives, also with the suffix
// ".XXXXXX" that libzip adds to its own work file beside such a name.
bool is_temporary_sibling_name(std::string_view name);

// Keeps a bad store file beside itself as "NAME.invalid-<timestamp>", with
// its bytes and permissions, before it is replaced. The copy is whole and
// flushed, or it is removed and the error says why (ENOENT: no file there;
// open_regular_file's errors for what is no regular file; EFBIG past a
// store's bound, store_file.h).
[[nodiscard]] std::expected<void, std::error_code> keep_invalid_copy(const std::filesystem::path& path);

// Moves a bad entry of any kind (a damaged file, a folder or a link standing
// where a file belongs) aside under the same "NAME.invalid-<timestamp>" name,
// never over another entry, so that a fresh file can take its place. The
// error says why it could not be moved.
[[nodiscard]] std::expected<void, std::error_code> set_aside_invalid(const std::filesystem::path& path);

// True for a name that keep_invalid_copy or set_aside_invalid gives what
// stood at a file named `file_name`: "NAME.invalid-" and anything after it.
bool is_invalid_copy_name(std::string_view name, std::string_view file_name);

}  // namespace velmora::fs
