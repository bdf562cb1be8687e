/*
 * Reads and writes UTF-8 around one strict decoder, which the validity check, the code point
 * reader and the repair share. The decoder moves the caller's index only on success, so each
 * caller decides what a bad byte costs: the check gives up, while the reader steps over one byte
 * and reports U+FFFD. The repair builds on the reader and copies valid sequences unchanged. No
 * state is kept between calls.
 */
#include "platform/text/utf8.h"

namespace velmora::text {
namespace {

constexpr std::uint32_t replacement = 0xFFFD;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one sequence, or returns false without moving `index`.
bool decode(std::string_view text, std::size_t& index, std::uint32_t& out) {
  // `index` must be below the text's size; the callers see to that.
  auto lead = static_cast<unsigned char>(text[index]);
  if (lead < 0x80) {
    out = lead;
    ++index;
    return true;
  }
  std::size_t length = 0;
  std::uint32_t minimum = 0;
  // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF, so no branch
  // takes them.
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, minimum = 0x80, out = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, minimum = 0x800, out = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, minimum = 0x10000, out = lead & 0x07;
  else
    return false;
  // A sequence cut off by the end of the text is invalid; without this test the loop would read
  // past it.
  if (text.size() - index < length) return false;
  for (std::size_t i = 1; i < length; ++i) {
    auto c = static_cast<unsigned char>(text[index + i]);
    if (!is_continuation(c)) return false;
    out = (out << 6) | (c & 0x3F);
  }
  // E0 80 AF gives 0x2F, below the three-byte minimum 0x800; ED A0 80 gives the surrogate 0xD800;
  // F4 90 80 80 gives 0x110000.
  if (out < minimum || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) return false;
  index += length;
  return true;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t index = 0;
  std::uint32_t code_point = 0;
  while (index < text.size()) {
    if (static_cast<unsigned char>(text[index]) < 0x80) {
      ++index;
      continue;
    }
    if (!decode(text, index, code_point)) return false;
  }
  return true;
}

std::uint32_t next_code_point(std::string_view text, std::size_t& index) {
  std::uint32_t code_point = 0;
  if (decode(text, index, code_point)) return code_point;
  ++index;
  return replacement;
}

std::size_t partial_character_bytes(std::string_view text) {
  std::size_t count = 0;
  while (count < 3 && count < text.size() && is_continuation(static_cast<unsigned char>(text[count])))
    ++count;
  return count;
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t index = 0; index < text.size();) {
    const std::size_t start = index;
    const std::uint32_t code_point = next_code_point(text, index);
    // A U+FFFD really present in the text takes three bytes, so the length tells it from a skipped
    // bad byte.
    if (index - start > 1 || code_point != replacement)
      out.append(text.substr(start, index - start));  // valid: kept byte for byte
    else
      append_utf8(out, replacement);
  }
  return out;
}

void append_utf8(std::string& out, std::uint32_t code_point) {
  char bytes[4];
  out.append(bytes, encode_utf8(code_point, bytes));
}

std::size_t encode_utf8(std::uint32_t code_point, char* out) {
  auto put = [out](std::size_t at, std::uint32_t byte) { out[at] = static_cast<char>(byte); };
  if (code_point < 0x80) {
    put(0, code_point);
    return 1;
  }
  if (code_point < 0x800) {
    put(0, 0xC0 | (code_point >> 6));
    put(1, 0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    // U+20AC becomes E2 82 AC here.
    put(0, 0xE0 | (code_point >> 12));
    put(1, 0x80 | ((code_point >> 6) & 0x3F));
    put(2, 0x80 | (code_point & 0x3F));
    return 3;
  }
  put(0, 0xF0 | (code_point >> 18));
  put(1, 0x80 | ((code_point >> 12) & 0x3F));
  put(2, 0x80 | ((code_point >> 6) & 0x3F));
  put(3, 0x80 | (code_point & 0x3F));
  return 4;
}

}  // namespace velmora::text
