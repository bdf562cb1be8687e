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
    if (applies(rule, target)) verdict = rule.action == "allow";
  }
  return verdict;
}

json::Result<OsRule> read_os_rule(const json::Node& node) {
  static const auto record =
      json::Record<OsRule>("OsRule").optional_text("name", &OsRule::name).optional_text("arch", &OsRule::arch);
  return record.read(node);
}

json::Result<Rule> read_rule(const json::Node& node) {
  static const auto record = json::Record<Rule>("Rule")
                                 .text("action", &Rule::action)
                                 .optional("os", [](const json::Node& value, Rule& rule) {
                                   return json::Record<Rule>::assign(
                                       json::read_optional<OsRule>(value, read_os_rule), rule.os);
                                 });
  return record.read(node);
}

}  // namespace velmora::versions
