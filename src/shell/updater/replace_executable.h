// Replacing the running program's file with a new one, atomically: the new
// bytes go to a temporary file beside it (same folder, so the same file
// system), take the old file's mode, are flushed, and are renamed over it.
// Any failure removes the temporary file and leaves the old one untouched.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "shell/updater/update_error.h"

namespace velmora::shell::updater {

std::expected<void, UpdateError> replace_executable(const std::filesystem::path& executable,
                                                    std::string_view new_bytes);

// The running program's own file (/proc/self/exe).
std::filesystem::path current_executable();

}  // namespace velmora::shell::updater
