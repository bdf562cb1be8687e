// Texts that must be valid UTF-8 (arguments, log contents shown to the user).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::launch {

bool is_valid_utf8(std::string_view bytes);

// `bytes` with each invalid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// The path as UTF-8 text, what does not convert becoming U+FFFD.
inline std::string path_text(const std::filesystem::path& path) { return to_valid_utf8(path.native()); }

}  // namespace velmora::launch
