// UTF-8 checks and encoding shared by the reader and the messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::json {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

void append_utf8(std::string& out, std::uint32_t code_point);

// Writes the code point's 1 to 4 bytes at `out` and returns how many.
std::size_t encode_utf8(std::uint32_t code_point, char* out);

// The code point starting at `text[index]`, advancing `index`; an invalid
// sequence gives U+FFFD and skips one byte.
std::uint32_t next_code_point(std::string_view text, std::size_t& index);

}  // namespace velmora::json
