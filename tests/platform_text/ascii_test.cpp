// ASCII case: only A-Z change; bytes of UTF-8 sequences are never folded.
#include "platform/text/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::text {
namespace {

struct Folding {
  std::string a, b;
  std::string lower_a;
  bool equal;
};

TEST(Ascii, LowersOnlyAsciiLettersAndComparesLikewise) {
  const Folding cases[] = {
      {"Content-Type", "content-type", "content-type", true},
      {"ABCDEF0123", "abcdef0123", "abcdef0123", true},
      {"@[`{", "@[`{", "@[`{", true},  // the bytes beside A-Z and a-z stay
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\x89", false},  // "ÉTÉ" is not "été"
      {"\xC0Z", "\xE0z", "\xC0z", false},  // Latin-1 bytes are no letters here
      {"abc", "abcd", "abc", false},
      {"", "", "", true},
  };
  for (const Folding& c : cases) {
    EXPECT_EQ(ascii_lower(c.a), c.lower_a) << c.a;
    EXPECT_EQ(equal_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace velmora::text
