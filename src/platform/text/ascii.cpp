/*
 * Lower-cases and compares text one byte at a time; the comparison folds each pair of bytes as it
 * goes, so it builds no lowered copy.
 */
#include "platform/text/ascii.h"

#include <algorithm>

namespace velmora::text {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) { return ascii_lower(c); });
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace velmora::text
