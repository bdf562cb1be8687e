/*
 * Percent-encodes text byte by byte; the two pair encoders share one joining loop and differ only
 * in the component encoder passed to it.
 */
#include "platform/http/url.h"

#include "platform/text/ascii.h"

namespace velmora::http {

namespace {

bool unreserved(unsigned char c) {
  return text::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string form_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // A literal plus falls through to the escape as %2B, so it can't be read back as a space.
    if (c == ' ')
      out.push_back('+');
    else if (unreserved(c) || c == '*')
      out.push_back(static_cast<char>(c));
    else
      append_escaped(out, c);
  }
  return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string joined(const Pairs& pairs, std::string (*encode)(std::string_view)) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    // After the first pair `out` holds at least "=", so even an empty key and value get their
    // separator.
    if (!out.empty()) out.push_back('&');
    out += encode(key);
    out.push_back('=');
    out += encode(value);
  }
  return out;
}

}  // namespace

void append_escaped(std::string& out, unsigned char c) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out.push_back('%');
  // High nibble first: 0xE9 gives digits[14], then digits[9], so "%E9".
  out.push_back(digits[c >> 4]);
  out.push_back(digits[c & 0x0F]);
}

std::string encode_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Multi-byte UTF-8 characters are escaped one byte at a time: "é" becomes "%C3%A9".
  for (unsigned char c : text) {
    if (unreserved(c))
      out.push_back(static_cast<char>(c));
    else
      append_escaped(out, c);
  }
  return out;
}

std::string form_body(const Pairs& pairs) { return joined(pairs, form_component); }

std::string query(const Pairs& pairs) { return joined(pairs, encode_component); }

}  // namespace velmora::http
