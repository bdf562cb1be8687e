/*
 * Checks UTF-8 validation, repair and the coding of single code points. The table runs each byte
 * string through is_valid_utf8 and to_valid_utf8, and the repaired text has to pass validation
 * itself. A last test encodes code points and decodes them again.
 */
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::text {
namespace {

struct Case {
  const char* label;
  std::string bytes;
  bool valid;
  std::string repaired;  // what to_valid_utf8 gives
};

const std::string fffd = "\xEF\xBF\xBD";

class Utf8 : public testing::TestWithParam<Case> {};

TEST_P(Utf8, ChecksAndRepairs) {
  const Case& c = GetParam();
  EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  EXPECT_EQ(to_valid_utf8(c.bytes), c.repaired);
  EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.bytes)));
}

// In these cases each byte that belongs to no valid sequence gets its own U+FFFD: the overlong E0
// 80 AF gives three, and the cut E2 82 gives two. Valid text comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8,
    testing::Values(Case{"ascii", "abc", true, "abc"},
                    Case{"every_length", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE", true,
                         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE"},
                    Case{"highest_code_point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
                    Case{"replacement_itself_is_kept", fffd, true, fffd},
                    Case{"lone_continuation", "a\x80z", false, "a" + fffd + "z"},
                    Case{"overlong_two", "\xC0\xAF", false, fffd + fffd},
                    Case{"overlong_three", "\xE0\x80\xAF", false, fffd + fffd + fffd},
                    Case{"surrogate", "\xED\xA0\x80", false, fffd + fffd + fffd},
                    Case{"above_the_last_code_point", "\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},
                    Case{"cut_at_the_end", "ok\xE2\x82", false, "ok" + fffd + fffd},
                    Case{"latin1_path", "/home/j\xE9r\xF4me", false, "/home/j" + fffd + "r" + fffd + "me"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Utf8Decoding, EncodesWhatItDecodes) {
  // The values need 1, 2, 3, 4 and 4 bytes, the last being the highest code point. next_code_point
  // must also move `index` past the whole sequence.
  for (std::uint32_t code_point : {0x24u, 0xE9u, 0x20ACu, 0x1F3AEu, 0x10FFFFu}) {
    std::string encoded;
    append_utf8(encoded, code_point);
    std::size_t index = 0;
    EXPECT_EQ(next_code_point(encoded, index), code_point);
    EXPECT_EQ(index, encoded.size());
  }
}

}  // namespace
}  // namespace velmora::text
