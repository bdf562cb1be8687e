#include <gtest/gtest.h>

#include "versions/rules.h"

namespace velmora::versions {
namespace {

using Rules = std::optional<std::vector<Rule>>;

Rule allow(std::optional<std::string> name = std::nullopt, std::optional<std::string> arch = std::nullopt) {
  if (!name && !arch) return {"allow", std::nullopt};
  return {"allow", OsRule{std::move(name), std::move(arch)}};
}
Rule disallow(std::optional<std::string> name = std::nullopt) {
  if (!name) return {"disallow", std::nullopt};
  return {"disallow", OsRule{std::move(name), std::nullopt}};
}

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
      {"empty list", Rules{{}}, false},
      {"allow everywhere", Rules{{allow()}}, true},
      {"disallow everywhere", Rules{{disallow()}}, false},
      {"allow then disallow elsewhere", Rules{{allow(), disallow("osx")}}, true},
      {"allow elsewhere only", Rules{{allow("osx")}}, false},
      {"allow then disallow here", Rules{{allow(), disallow("windows")}}, false},
      {"allow here on x86", Rules{{allow("windows", "x86")}}, false},
      {"allow here on x86_64", Rules{{allow("windows", "x86_64")}}, true},
      {"allow here any arch", Rules{{allow("windows")}}, true},
      {"empty os object", Rules{{Rule{"allow", OsRule{}}}}, true},
      {"capitalised action", Rules{{Rule{"Allow", std::nullopt}}}, false},
      {"capitalised os name", Rules{{allow("Windows")}}, false},
      {"amd64 is not x86_64", Rules{{allow(std::nullopt, "amd64")}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(rules_allow(c.rules, windows), c.allowed) << c.label;
}

TEST(RulesAllow, LinuxTargetTable) {
  const std::vector<Case> cases{
      {"linux only", Rules{{allow("linux")}}, true},
      {"windows only", Rules{{allow("windows")}}, false},
      {"all but osx (old lwjgl)", Rules{{allow(), disallow("osx")}}, true},
      {"all but linux", Rules{{allow(), disallow("linux")}}, false},
      {"linux arm64 only", Rules{{allow("linux", "arm64")}}, false},
      {"linux x86_64", Rules{{allow("linux", "x86_64")}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(rules_allow(c.rules, linux_x64), c.allowed) << c.label;
}

TEST(RulesAllow, TheHostIsLinux) {
  EXPECT_EQ(host_target().os_name, "linux");
#if defined(__x86_64__)
  EXPECT_EQ(host_target().arch, "x86_64");
#endif
  EXPECT_TRUE(rules_allow(Rules{{allow("linux")}}));
  EXPECT_FALSE(rules_allow(Rules{{allow("windows")}}));
}

TEST(RuleReader, SkipsFeaturesAndVersionPatterns) {
  auto node = json::parse(R"({"action":"allow","features":{"is_demo_user":true},"os":{"name":"windows","version":"^10\\."}})");
  ASSERT_TRUE(node);
  auto rule = read_rule(*node);
  ASSERT_TRUE(rule) << rule.error().text();
  EXPECT_EQ(rule->os->name, "windows");
  EXPECT_FALSE(rule->os->arch);
  EXPECT_TRUE(rules_allow(Rules{{*rule}}, windows));

  auto null_os = json::parse(R"({"action":"allow","os":null})");
  ASSERT_TRUE(null_os);
  auto read = read_rule(*null_os);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->os);
}

}  // namespace
}  // namespace velmora::versions
