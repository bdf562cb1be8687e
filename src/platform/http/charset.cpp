/*
 * Turns bytes in one of four charsets into UTF-8. body_text takes the Content-Type header through
 * charset_parameter and charset_for_label, then passes the body to decode_text. There a byte-order
 * mark may overrule the charset before one of three decoders runs. UTF-8 and windows-1252 are
 * decoded by hand, the latter through a small table, while UTF-16 goes through iconv. A step that
 * finds no usable label leaves UTF-8 in place, so the caller gets text and not an error.
 */
#include "platform/http/charset.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "platform/text/ascii.h"

namespace velmora::http {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Vertical tab does not count as blank here, unlike in std::isspace.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// A header value that is not visible ASCII (tabs and spaces allowed) is not read at all.
bool is_visible_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte < 0x7F);
  });
}

// Looks for separators only. Control characters and non-ASCII bytes pass this test, so
// charset_parameter has to run is_visible_ascii first.
bool is_token(std::string_view text) {
  static constexpr std::string_view separators = "()<>@,;:\\\"/[]?={} \t";
  return !text.empty() && std::none_of(text.begin(), text.end(),
                                       [](char c) { return separators.find(c) != std::string_view::npos; });
}

// The name must be written in lower case, because charset_for_label lowers the wanted label and
// then compares exactly.
struct Label {
  std::string_view name;
  Charset charset;
};

// The array size has to match the number of rows. A larger size would add rows with an empty name,
// and a blank label would then match one of them.
constexpr std::array<Label, 32> labels{{{"unicode-1-1-utf-8", Charset::utf8},
                                        {"unicode11utf8", Charset::utf8},
                                        {"unicode20utf8", Charset::utf8},
                                        {"utf-8", Charset::utf8},
                                        {"utf8", Charset::utf8},
                                        {"x-unicode20utf8", Charset::utf8},
                                        {"csunicode", Charset::utf16le},
                                        {"iso-10646-ucs-2", Charset::utf16le},
                                        {"ucs-2", Charset::utf16le},
                                        {"unicode", Charset::utf16le},
                                        {"unicodefeff", Charset::utf16le},
                                        {"utf-16", Charset::utf16le},
                                        {"utf-16le", Charset::utf16le},
                                        {"unicodefffe", Charset::utf16be},
                                        {"utf-16be", Charset::utf16be},
                                        {"ansi_x3.4-1968", Charset::windows1252},
                                        {"ascii", Charset::windows1252},
                                        {"cp1252", Charset::windows1252},
                                        {"cp819", Charset::windows1252},
                                        {"csisolatin1", Charset::windows1252},
                                        {"ibm819", Charset::windows1252},
                                        {"iso-8859-1", Charset::windows1252},
                                        {"iso-ir-100", Charset::windows1252},
                                        {"iso8859-1", Charset::windows1252},
                                        {"iso88591", Charset::windows1252},
                                        {"iso_8859-1", Charset::windows1252},
                                        {"iso_8859-1:1987", Charset::windows1252},
                                        {"l1", Charset::windows1252},
                                        {"latin1", Charset::windows1252},
                                        {"us-ascii", Charset::windows1252},
                                        {"windows-1252", Charset::windows1252},
                                        {"x-cp1252", Charset::windows1252}}};

// Code points of windows-1252's bytes 0x80-0x9F; the five bytes the code page
// leaves open stand for the control characters of the same number.
constexpr std::array<char32_t, 32> cp1252_high{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Expects a valid code point and does not check for surrogates or an upper bound; the callers see
// to that. U+20AC takes the three-byte branch: 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82
// AC.
void append_code_point(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// UTF-8 as the web's decoder reads it: no overlong forms, no surrogates,
// nothing above U+10FFFF, and one U+FFFD for each longest broken prefix (the
// byte that broke it is read again). glibc's converter lets some of these
// through, so this one is done by hand.
std::string decode_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  char32_t code_point = 0;
  int needed = 0, seen = 0;
  // The range the next continuation byte must lie in. Some lead bytes narrow it for the byte right
  // after them, which rules out bad sequences before a code point is built.
  unsigned char lower = 0x80, upper = 0xBF;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (needed == 0) {
      ++at;
      if (byte < 0x80) {
        // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they fall through to the
        // replacement.
        out.push_back(static_cast<char>(byte));
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        needed = 1;
        code_point = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        // E0 followed by less than A0 would be overlong, and ED followed by more than 9F would be
        // a surrogate.
        if (byte == 0xE0) lower = 0xA0;
        if (byte == 0xED) upper = 0x9F;
        needed = 2;
        code_point = byte & 0x0F;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        // F0 followed by less than 90 would be overlong, and F4 followed by more than 8F would
        // pass U+10FFFF.
        if (byte == 0xF0) lower = 0x90;
        if (byte == 0xF4) upper = 0x8F;
        needed = 3;
        code_point = byte & 0x07;
      } else {
        out += replacement;
      }
      continue;
    }
    const bool fits = byte >= lower && byte <= upper;
    // Only the first continuation byte has a narrowed range, so the full one is restored whether
    // or not this byte fits.
    lower = 0x80;
    upper = 0xBF;
    // `at` is not advanced, so the same byte is read again as a lead. E2 82 41 gives one U+FFFD
    // and then "A"; advancing here would swallow the "A".
    if (!fits) {
      needed = seen = 0;
      out += replacement;
      continue;
    }
    code_point = (code_point << 6) | (byte & 0x3F);
    ++at;
    if (++seen == needed) {
      append_code_point(out, code_point);
      needed = seen = 0;
    }
  }
  // The input ended inside a sequence, which counts as one broken prefix however many of its bytes
  // were seen.
  if (needed != 0) out += replacement;
  return out;
}

// windows-1252 maps every byte, so it needs no converter.
std::string decode_windows1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes outside 0x80-0x9F equal their code point: 0xE9 becomes U+00E9, written as C3 A9, while
    // 0x80 goes through the table to U+20AC.
    append_code_point(out, byte >= 0x80 && byte <= 0x9F ? cp1252_high[byte - 0x80] : byte);
  }
  return out;
}

// UTF-16 through iconv; a unit it refuses (an unpaired surrogate, an odd last
// byte) becomes U+FFFD and decoding goes on one unit further.
std::string decode_utf16(std::string_view bytes, Charset charset) {
  iconv_t converter = iconv_open("UTF-8", charset == Charset::utf16be ? "UTF-16BE" : "UTF-16LE");
  if (converter == reinterpret_cast<iconv_t>(-1)) return decode_utf8(bytes);
  const std::size_t unit = 2;
  std::string out;
  std::string buffer(4096, '\0');
  // iconv takes a non-const pointer for its input but does not write through it.
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* dest = buffer.data();
    std::size_t dest_left = buffer.size();
    const std::size_t done = iconv(converter, &in, &in_left, &dest, &dest_left);
    // Appended before the result is examined, because iconv may have converted part of the input
    // before it stopped.
    out.append(buffer.data(), buffer.size() - dest_left);
    if (done != static_cast<std::size_t>(-1)) break;
    // The output buffer is full. `in` already points past what was converted, so the next round
    // continues from there with an empty buffer.
    if (errno == E2BIG) continue;
    // EILSEQ, or EINVAL for a sequence cut by the end of the body.
    out += replacement;
    // A lone last byte leaves less than a unit to skip. For 41 00 42 in UTF-16LE, "A" is
    // converted, the 42 becomes U+FFFD, and min(2, 1) brings in_left to 0.
    const std::size_t skip = std::min(unit, in_left);
    in += skip;
    in_left -= skip;
    // Puts the converter back into its initial state before the next unit.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(converter);
  return out;
}

}  // namespace

std::optional<Charset> charset_for_label(std::string_view label) {
  const std::string wanted = text::ascii_lower(trim(label));
  for (const Label& known : labels)
    if (known.name == wanted) return known.charset;
  return std::nullopt;
}

// For `text/html; charset="utf-8"` the essence is text/html, the one parameter splits at its
// equals sign, and the quotes come off to give utf-8. The first charset parameter decides, even if
// its label later proves unknown.
std::optional<std::string> charset_parameter(std::string_view content_type) {
  if (!is_visible_ascii(content_type)) return std::nullopt;
  std::size_t semicolon = content_type.find(';');
  const std::string_view essence = trim(content_type.substr(0, semicolon));
  const std::size_t slash = essence.find('/');
  if (slash == std::string_view::npos || !is_token(essence.substr(0, slash)) ||
      !is_token(essence.substr(slash + 1)))
    return std::nullopt;
  while (semicolon != std::string_view::npos) {
    const std::size_t begin = semicolon + 1;
    // Moved on before the checks below, so their `continue` goes to the next parameter. At the
    // last one it becomes npos, and substr cuts the oversized length at the end of the text.
    semicolon = content_type.find(';', begin);
    const std::string_view parameter = trim(content_type.substr(begin, semicolon - begin));
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    if (text::ascii_lower(trim(parameter.substr(0, equals))) != "charset") continue;
    std::string_view value = trim(parameter.substr(equals + 1));
    // The length check keeps a single quote character from serving as both the opening and the
    // closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return std::nullopt;
}

std::string decode_text(std::string_view bytes, Charset charset) {
  // The mark is removed here so that no decoder turns it into a U+FEFF at the start of the text.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    charset = Charset::utf8;
    bytes.remove_prefix(3);
  } else if (bytes.starts_with("\xFF\xFE")) {
    charset = Charset::utf16le;
    bytes.remove_prefix(2);
  } else if (bytes.starts_with("\xFE\xFF")) {
    charset = Charset::utf16be;
    bytes.remove_prefix(2);
  }
  switch (charset) {
    case Charset::windows1252:
      return decode_windows1252(bytes);
    case Charset::utf16le:
    case Charset::utf16be:
      return decode_utf16(bytes, charset);
    default:
      return decode_utf8(bytes);
  }
}

std::string body_text(const Response& response) {
  Charset charset = Charset::utf8;
  if (auto type = response.header("Content-Type"))
    if (auto label = charset_parameter(*type))
      if (auto named = charset_for_label(*label)) charset = *named;
  return decode_text(response.body, charset);
}

}  // namespace velmora::http
