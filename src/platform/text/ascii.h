// ASCII classes and case, whatever the locale: only the bytes named are
// letters or digits, and only the letters A-Z change case; every other byte
// (those of a UTF-8 sequence included) is none of them and stays as it is. For
// the names and hex digits of protocols and services, never for text shown to
// the player.
#pragma once

#include <string>
#include <string_view>

namespace velmora::text {

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alnum(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }

// The value of a hex digit in either case; -1 for any other byte.
constexpr int hex_digit_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char ascii_lower(char c);
std::string ascii_lower(std::string_view text);

// Equal once both are ASCII-lower-cased.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace velmora::text
