/*
 * Judges rule lists against a target system and holds the tables that read those rules from JSON.
 * rules_allow() asks applies() about each rule in list order, and a later match overrides an
 * earlier one.
 */
#include "versions/rules.h"

namespace velmora::versions {

Target host_target() {
#if defined(__x86_64__)
  return {"linux", "x86_64"};
#elif defined(__aarch64__)
  return {"linux", "arm64"};
#elif defined(__i386__)
  return {"linux", "x86"};
#else
  // No rule naming one of the architectures above matches this one; rules without an arch still
  // can.
  return {"linux", "unknown"};
#endif
}

namespace {

bool applies(const Rule& rule, const Target& target) {
  if (!rule.os) return true;
  const OsRule& os = *rule.os;
  return (!os.name || *os.name == target.os_name) && (!os.arch || *os.arch == target.arch);
}

}  // namespace

bool rules_allow(const std::optional<std::vector<Rule>>& rules, const Target& target) {
  if (!rules) return true;
  bool verdict = false;
  for (const Rule& rule : *rules) {
    // No early exit, as the last match decides: "allow" for all, then "disallow" for "osx", gives
    // true on "linux" and false on "osx".
    if (applies(rule, target)) verdict = rule.action == "allow";
  }
  return verdict;
}

const json::Table<OsRule>& json_table(json::For<OsRule>) {
  static const json::Table<OsRule> table(
      "OsRule", {json::field("name", &OsRule::name), json::field("arch", &OsRule::arch)});
  return table;
}

const json::Table<Rule>& json_table(json::For<Rule>) {
  static const json::Table<Rule> table("Rule",
                                       {json::field("action", &Rule::action), json::field("os", &Rule::os)});
  return table;
}

json::Result<OsRule> read_os_rule(const json::Node& node) { return json::read_as<OsRule>(node); }

json::Result<Rule> read_rule(const json::Node& node) { return json::read_as<Rule>(node); }

}  // namespace velmora::versions
