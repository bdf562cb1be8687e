// Library rules of version documents: whether an entry applies to a system.
//
// A rule list is judged for a target system, by default the host the launcher
// runs on ("linux" on its architecture). The target stays a parameter so the
// same check can answer for another system.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/json/fields.h"

namespace velmora::versions {

// The system a rule is limited to; none means any.
struct OsRule {
  std::optional<std::string> name;
  std::optional<std::string> arch;
};

struct Rule {
  std::string action;  // only "allow" allows
  std::optional<OsRule> os;
};

// The system the rules answer for: an os name ("linux", "windows", "osx") and
// an architecture ("x86_64", "x86", "arm64").
struct Target {
  std::string os_name;
  std::string arch;
};

// The host: "linux" and the machine's architecture ("x86_64" on amd64).
Target host_target();

// No list allows; an empty list refuses; otherwise the last rule that applies
// to `target` decides, and a list in which none applies refuses. A rule applies
// when its os name and arch are absent or equal (exactly) to the target's.
bool rules_allow(const std::optional<std::vector<Rule>>& rules, const Target& target = host_target());

// The keys of the records ("struct Rule", "struct OsRule"; others are skipped).
const json::Table<OsRule>& json_table(json::For<OsRule>);
const json::Table<Rule>& json_table(json::For<Rule>);

// Their readers.
json::Result<Rule> read_rule(const json::Node& node);
json::Result<OsRule> read_os_rule(const json::Node& node);

}  // namespace velmora::versions
