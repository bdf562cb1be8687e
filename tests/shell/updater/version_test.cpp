/*
 * Checks parse_version through what it returns: the table's pairs must compare strictly in both
 * directions, different spellings of one version must compare equal, and malformed text must give
 * an empty result.
 */
#include "shell/updater/version.h"

#include <gtest/gtest.h>

namespace velmora::shell::updater {
namespace {

TEST(ReleaseVersion, OrdersBySemanticVersioning) {
  // Each pair: (a, b) with a < b.
  const std::pair<const char*, const char*> ascending[] = {
      {"0.1.1", "0.1.2"},
      {"0.1.1", "0.2.0"},
      {"0.1.1", "1.0.0"},
      {"0.1.9", "0.1.10"},
      {"0.9.0", "0.10.0"},
      {"1.0.0-alpha", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-rc.1", "1.0.0"},
      {"0.1.1", "v0.1.2"},
  };
  for (const auto& [low, high] : ascending) {
    auto a = parse_version(low), b = parse_version(high);
    // Stops the test before an empty result would be dereferenced by the comparisons.
    ASSERT_TRUE(a && b) << low << " " << high;
    EXPECT_LT(*a, *b) << low << " < " << high;
    EXPECT_GT(*b, *a) << high << " > " << low;
  }
  EXPECT_EQ(*parse_version("0.1.1"), *parse_version("v0.1.1"));
  EXPECT_EQ(*parse_version("0.1.1"), *parse_version("0.1.1+build.5"));
  EXPECT_LT(*parse_version("0.1.1-beta"), *parse_version("0.1.1"));
}

// Refused are leading zeros (01.1.1, and -01 as a pre-release part), empty parts, and a major
// number of twenty digits, more than 64 bits hold.
TEST(ReleaseVersion, RefusesWhatIsNotAVersion) {
  for (const char* text : {"", "0.1", "0.1.1.1", "01.1.1", "0.1.x", "latest", "0.1.1-", "0.1.1-beta..1",
                           "0.1.1-01", "-1.0.0", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_version(text)) << text;
}

}  // namespace
}  // namespace velmora::shell::updater
