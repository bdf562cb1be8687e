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

}  // namespace
}  // namespace velmora::fs
