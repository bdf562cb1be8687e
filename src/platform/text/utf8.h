// The one UTF-8 check of the launcher, with the encoding and decoding steps
// the JSON reader and the texts shown to the player share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::text {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

void append_utf8(std::string& out, std::uint32_t code_point);

// Writes the code point's 1 to 4 bytes at `out` and returns how many.
std::size_t encode_utf8(std::uint32_t code_point, char* out);

// The code point starting at `text[index]`, advancing `index`; an invalid
// sequence gives U+FFFD and skips one byte.
std::uint32_t next_code_point(std::string_view text, std::size_t& index);

// How many bytes at the start of `text` (at most 3) continue a character
// begun before it: where a text cut at a byte count has its first whole one.
std::size_t partial_character_bytes(std::string_view text);

// `text` with each byte that starts no valid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// The path as UTF-8 text, what does not convert becoming U+FFFD.
inline std::string path_text(const std::filesystem::path& path) { return to_valid_utf8(path.native()); }

}  // namespace velmora::text
