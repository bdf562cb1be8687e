#include "platform/fs/safe_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace velmora::fs {
namespace {

using namespace std::string_literals;

struct Case {
  std::string name;
  std::optional<std::string> joined;  // below "/base"; none when refused
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class SafeRelative : public ::testing::TestWithParam<Case> {};

TEST_P(SafeRelative, DecidesAndJoins) {
  const Case& c = GetParam();
  EXPECT_EQ(is_safe_relative(c.name), c.joined.has_value()) << c.name;
  const auto joined = join_inside("/base", c.name);
  if (c.joined) {
    ASSERT_TRUE(joined.has_value()) << c.name;
    EXPECT_EQ(joined->string(), *c.joined);
  } else {
    EXPECT_FALSE(joined.has_value()) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, SafeRelative,
    ::testing::Values(Case{"a", "/base/a"}, Case{"a/b", "/base/a/b"},
                      Case{"a\\b", "/base/a/b"},  // backslash splits too
                      Case{"a/b\\c.jar", "/base/a/b/c.jar"}, Case{"./a", "/base/a"},
                      Case{"a//b", "/base/a/b"}, Case{"a/", "/base/a"},  // a folder entry of an archive
                      Case{"a/./b", "/base/a/b"}, Case{"..a/b..", "/base/..a/b.."}, Case{"...", "/base/..."},
                      Case{"ab:c", "/base/ab:c"}, Case{"x/C:y", "/base/x/C:y"}, Case{"", std::nullopt},
                      Case{"/abs", std::nullopt}, Case{"\\abs", std::nullopt},
                      Case{"\\\\host\\share", std::nullopt}, Case{"C:x", std::nullopt},
                      Case{"c:\\x", std::nullopt}, Case{"C:", std::nullopt}, Case{"a:b", std::nullopt},
                      Case{"..", std::nullopt}, Case{"../a", std::nullopt}, Case{"a/../b", std::nullopt},
                      Case{"a\\..\\b", std::nullopt}, Case{"a/..", std::nullopt}, Case{"a\0b"s, std::nullopt},
                      Case{"a/b\0"s, std::nullopt}, Case{".", std::nullopt}, Case{"./", std::nullopt},
                      Case{"//", std::nullopt}));

TEST(SafeComponent, OnlyOneStepWithNoSeparator) {
  const struct {
    std::string name;
    bool safe;
  } cases[] = {{"mod.jar", true}, {"1.20.1", true}, {"..x", true},  {"a/b", false}, {"a\\b", false},
               {"", false},       {".", false},     {"..", false},  {"/a", false},  {"a/", false},
               {"C:", false},     {"c:x", false},   {"a\0"s, false}};
  for (const auto& c : cases) EXPECT_EQ(is_safe_component(c.name), c.safe) << c.name;
}

// A name of `steps` steps of `step` bytes each, "/" between them.
std::string steps_of(std::size_t steps, std::size_t step) {
  std::string name;
  for (std::size_t i = 0; i < steps; ++i) name += (i == 0 ? "" : "/") + std::string(step, 'n');
  return name;
}

// The edges of what can be placed: 4,095 bytes in all (the NUL makes 4,096),
// 255 bytes a step, whichever step it is; a "/" ending the base is counted
// once, as joining puts none after it. Where it fits, join_inside makes a
// path of exactly the length counted.
TEST(FitsBelow, TheEdgesOfAPathAndOfAStep) {
  // 15 steps of 255 bytes and a "/": 3,840 bytes before the last step.
  const std::string folders = steps_of(15, 255) + "/";
  const struct {
    const char* label;
    std::string base;
    std::string name;
    bool fits;
    std::size_t length;  // of the joined path where it fits
  } cases[] = {
      {"4,095 bytes in all", "/b", folders + std::string(252, 'f'), true, 4095},
      {"4,096 bytes in all", "/b", folders + std::string(253, 'f'), false, 0},
      {"a base ending in \"/\", 4,095 bytes", "/b/", folders + std::string(252, 'f'), true, 4095},
      {"a base ending in \"/\", 4,096 bytes", "/b/", folders + std::string(253, 'f'), false, 0},
      {"the empty base, 4,095 bytes", "", folders + std::string(255, 'f'), true, 4095},
      {"a last step of 255 bytes", "/b", "a/" + std::string(255, 'f'), true, 3 + 2 + 255},
      {"a last step of 256 bytes", "/b", "a/" + std::string(256, 'f'), false, 0},
      {"a folder step of 256 bytes", "/b", std::string(256, 'd') + "/f", false, 0},
      {"a single step of 256 bytes", "/b", std::string(256, 'f'), false, 0},
      {"a step of 256 bytes between backslashes", "/b", "a\\" + std::string(256, 'd') + "\\f", false, 0},
      {"255 bytes on either side of a backslash", "/b", std::string(255, 'd') + "\\" + std::string(255, 'f'),
       true, 3 + 511},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fits_below(c.base, c.name), c.fits) << c.label;
    const auto joined = join_inside(c.base, c.name);
    ASSERT_EQ(joined.has_value(), c.fits) << c.label;
    if (joined) {
      EXPECT_EQ(joined->native().size(), c.length) << c.label;
    }
  }
}

// The refusal names what is too long: the step past 255 bytes, or else the
// whole path.
TEST(FitsBelow, TheRefusalNamesItsCause) {
  const std::string step(256, 's');
  const struct {
    std::string name;
    std::string text;
  } cases[] = {
      {"config/" + step + "/a.toml", "nom trop long (255 octets au plus): \"" + step.substr(0, 64) + "…\""},
      {"a\\" + step, "nom trop long (255 octets au plus): \"" + step.substr(0, 64) + "…\""},
      {steps_of(20, 255),
       "chemin trop long une fois placé (4096 octets au moins): \"" + std::string(64, 'n') + "…\""},
      {"d/d", "chemin trop long une fois placé (4096 octets au moins): \"d/d\""},
  };
  for (const auto& c : cases) EXPECT_EQ(too_long_text(c.name), c.text) << c.name.substr(0, 20);
}

}  // namespace
}  // namespace velmora::fs
