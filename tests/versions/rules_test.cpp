/*
 * Checks how a list of allow and disallow rules decides for a target, and how one rule is read
 * from JSON. Two tables run rules_allow against a fixed Windows and a fixed Linux target, so their
 * results do not depend on the machine. A third test leaves the target out, which makes the host
 * decide, and the reader test passes a parsed rule on to rules_allow.
 */
#include "versions/rules.h"

#include <gtest/gtest.h>

namespace velmora::versions {
namespace {

using Rules = std::optional<std::vector<Rule>>;

Rule allow(std::optional<std::string> name = std::nullopt, std::optional<std::string> arch = std::nullopt) {
  // With neither field the rule carries no OsRule at all. The "empty os object" row builds the
  // other form by hand, an OsRule with both fields empty, and expects it to match everywhere too.
  if (!name && !arch) return {"allow", std::nullopt};
  return {"allow", OsRule{std::move(name), std::move(arch)}};
}
Rule disallow(std::optional<std::string> name = std::nullopt) {
  if (!name) return {"disallow", std::nullopt};
  return {"disallow", OsRule{std::move(name), std::nullopt}};
}

// Always gives an engaged optional: an absent list allows, while a present but empty one refuses.
Rules list(std::vector<Rule> rules) { return Rules{std::move(rules)}; }

struct Case {
  const char* label;
  Rules rules;
  bool allowed;
};

const Target windows{"windows", "x86_64"};
const Target linux_x64{"linux", "x86_64"};

TEST(RulesAllow, WindowsTargetTable) {
  const std::vector<Case> cases{
      {"no list", std::nullopt, true},
      {"empty list", Rules{std::vector<Rule>{}}, false},
      {"allow everywhere", list({allow()}), true},
      {"disallow everywhere", list({disallow()}), false},
      {"allow then disallow elsewhere", list({allow(), disallow("osx")}), true},
      {"allow elsewhere only", list({allow("osx")}), false},
      {"allow then disallow here", list({allow(), disallow("windows")}), false},
      {"allow here on x86", list({allow("windows", "x86")}), false},
      {"allow here on x86_64", list({allow("windows", "x86_64")}), true},
      {"allow here any arch", list({allow("windows")}), true},
      {"empty os object", list({Rule{"allow", OsRule{}}}), true},
      {"capitalised action", list({Rule{"Allow", std::nullopt}}), false},
      {"capitalised os name", list({allow("Windows")}), false},
      {"amd64 is not x86_64", list({allow(std::nullopt, "amd64")}), false},
  };
  // A matching disallow after a matching allow refuses, as in {allow(), disallow("windows")};
  // disallow("osx") does not match here, so the allow before it stands.
  for (const Case& c : cases) EXPECT_EQ(rules_allow(c.rules, windows), c.allowed) << c.label;
}

TEST(RulesAllow, LinuxTargetTable) {
  const std::vector<Case> cases{
      {"linux only", list({allow("linux")}), true},
      {"windows only", list({allow("windows")}), false},
      {"all but osx (old lwjgl)", list({allow(), disallow("osx")}), true},
      {"all but linux", list({allow(), disallow("linux")}), false},
      {"linux arm64 only", list({allow("linux", "arm64")}), false},
      {"linux x86_64", list({allow("linux", "x86_64")}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(rules_allow(c.rules, linux_x64), c.allowed) << c.label;
}

TEST(RulesAllow, TheHostIsLinux) {
  EXPECT_EQ(host_target().os_name, "linux");
#if defined(__x86_64__)
  EXPECT_EQ(host_target().arch, "x86_64");
#endif
  EXPECT_TRUE(rules_allow(list({allow("linux")})));
  EXPECT_FALSE(rules_allow(list({allow("windows")})));
}

TEST(RuleReader, SkipsFeaturesAndVersionPatterns) {
  auto node = json::parse(
      R"({"action":"allow","features":{"is_demo_user":true},"os":{"name":"windows","version":"^10\\."}})");
  ASSERT_TRUE(node);
  // The features and the OS version pattern are dropped, not refused, so the rule still allows the
  // Windows target below.
  auto rule = read_rule(*node);
  ASSERT_TRUE(rule) << rule.error().text();
  EXPECT_EQ(rule->os->name, "windows");
  EXPECT_FALSE(rule->os->arch);
  EXPECT_TRUE(rules_allow(list({*rule}), windows));

  auto null_os = json::parse(R"({"action":"allow","os":null})");
  ASSERT_TRUE(null_os);
  // A null "os" reads like a missing one.
  auto read = read_rule(*null_os);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->os);
}

}  // namespace
}  // namespace velmora::versions
