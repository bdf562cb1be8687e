/*
 * Turns labels, media types and raw bytes into encodings and UTF-8 text, and compares the results
 * with tables. The first three tests take one step apiece: a label to an encoding, a Content-Type
 * value to its label, bytes to text. The last runs the steps together through body_text, from a
 * response's header to its decoded body. The tests share no state and need no server.
 */
#include "platform/http/charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora::http {
namespace {

// Case and outer spaces don't count, so " UTF8 " is utf-8. A bare utf-16 is read as little-endian,
// and the Latin-1 and ASCII names share windows1252. An unknown or empty label gives no encoding;
// any fallback is the caller's.
TEST(Charset, LabelsNameFourEncodings) {
  const std::pair<const char*, std::optional<Charset>> cases[] = {{"utf-8", Charset::utf8},
                                                                  {" UTF8 ", Charset::utf8},
                                                                  {"utf-16", Charset::utf16le},
                                                                  {"UTF-16LE", Charset::utf16le},
                                                                  {"unicodeFFFE", Charset::utf16be},
                                                                  {"utf-16be", Charset::utf16be},
                                                                  {"ISO-8859-1", Charset::windows1252},
                                                                  {"latin1", Charset::windows1252},
                                                                  {"us-ascii", Charset::windows1252},
                                                                  {"windows-1252", Charset::windows1252},
                                                                  {"bogus", std::nullopt},
                                                                  {"utf-7", std::nullopt},
                                                                  {"", std::nullopt}};
  for (const auto& [label, charset] : cases) EXPECT_EQ(charset_for_label(label), charset) << label;
}

// The parameter's name matches in any case and may follow other parameters; the label comes back
// as written, without its quotes.
TEST(Charset, ParameterOfAMediaType) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"text/xml; charset=UTF-16BE", "UTF-16BE"},    {"text/xml;CHARSET=\"latin1\"", "latin1"},
      {"text/xml; q=1; charset=utf-8", "utf-8"},     {"text/xml", std::nullopt},
      {"xml; charset=latin1", std::nullopt},          // not a media type
      {"text/xml; charset=l\xC3\xA9", std::nullopt},  // not visible ASCII: not read at all
  };
  for (const auto& [type, label] : cases) EXPECT_EQ(charset_parameter(type), label) << type;
}

TEST(Charset, DecodesWithByteOrderMarksAndReplacements) {
  struct Case {
    std::string bytes;
    Charset charset;
    std::string text;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  // Inputs holding a NUL carry an explicit length, as a plain literal would end there. Some
  // literals are split because a hex digit right after an escape would be read as part of it. The
  // surrogate pair, traced in hex: 3D D8 00 DE gives the units D83D and DE00, so 10000 + (3D <<
  // 10) + 200 = 1F600, written F0 9F 98 80.
  const Case cases[] = {
      {std::string("\xFF\xFE"
                   "a\0\xE9\0",
                   6),
       Charset::utf8, "a\xC3\xA9"},  // the mark wins
      {std::string("\xFE\xFF\0a", 4), Charset::windows1252, "a"},
      {"\xEF\xBB\xBF"
       "caf\xC3\xA9",
       Charset::windows1252, "caf\xC3\xA9"},
      {std::string("a\0b", 3), Charset::utf16le, "a" + fffd},                // an odd last byte
      {std::string("\0a\xD8\0\0b", 6), Charset::utf16be, "a" + fffd + "b"},  // an unpaired surrogate
      {"\x80\x81\xFF", Charset::windows1252, "\xE2\x82\xAC\xC2\x81\xC3\xBF"},
      {"a\xFF"
       "b\xC3",
       Charset::utf8, "a" + fffd + "b" + fffd},
      {"\xE2\x82"
       "A\xE2\x82\xAC",
       Charset::utf8, fffd + "A\xE2\x82\xAC"},                         // one U+FFFD per broken prefix
      {"\xF4\x90\x80\x80", Charset::utf8, fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xED\xA0\x80\xC0\xAF", Charset::utf8,
       fffd + fffd + fffd + fffd + fffd},  // a surrogate, an overlong form
      {"\xF0\x9F\x98\x80", Charset::utf8, "\xF0\x9F\x98\x80"},
      {std::string("\x3D\xD8\x00\xDE", 4), Charset::utf16le, "\xF0\x9F\x98\x80"},  // a surrogate pair
      {"", Charset::utf16le, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_text(c.bytes, c.charset), c.text) << c.bytes;
}

TEST(Charset, BodyTextFollowsTheContentType) {
  Response response;
  response.body = "caf\xE9";
  response.headers = {{"content-type", "text/plain; charset=iso-8859-1"}};
  EXPECT_EQ(body_text(response), "caf\xC3\xA9");
  // An unknown label, like the missing header below, falls back to UTF-8, where a lone E9 opens a
  // three-byte sequence that never comes: one U+FFFD.
  response.headers = {{"Content-Type", "text/plain; charset=nothing-known"}};
  EXPECT_EQ(body_text(response), "caf\xEF\xBF\xBD");
  response.headers = {};
  EXPECT_EQ(body_text(response), "caf\xEF\xBF\xBD");
}

}  // namespace
}  // namespace velmora::http
