// The loader's own version JSON (left in "versions/{id}/{id}.json" by a
// modern install), as far as the launch needs it:
//
//   {"mainClass": "...",                                    required
//    "arguments": {"game": [ArgumentEntry...], "jvm": [...]},  default both empty; null refused
//    "minecraftArguments": "...",                           older form; absent or null: none
//    "libraries": [ForgeLibrary...]}                        default []
//
// An ArgumentEntry is a string (always applies) or {"rules": [Rule...],
// "value": "text" | ["text", ...]} (applies when the rules allow; other keys
// skipped). Anything else, an object missing "rules" or "value" included,
// fails with "data did not match any variant of untagged enum ArgumentEntry".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "forge_install/library_record.h"
#include "platform/json/fields.h"
#include "versions/rules.h"

namespace velmora::forge_install {

// One argument, or several in order.
using StringOrList = std::variant<std::string, std::vector<std::string>>;

struct ConditionalArgument {
  std::vector<versions::Rule> rules;
  StringOrList value;
};

using ArgumentEntry = std::variant<std::string, ConditionalArgument>;

struct ModernArguments {
  std::vector<ArgumentEntry> game;
  std::vector<ArgumentEntry> jvm;
};

struct RuntimeVersionJson {
  std::string main_class;
  ModernArguments arguments;
  std::optional<std::string> minecraft_arguments;
  std::vector<ForgeLibrary> libraries;
};

json::Result<ArgumentEntry> read_argument_entry(const json::Node& node);

const json::Table<ConditionalArgument>& json_table(json::For<ConditionalArgument>);
const json::Table<ModernArguments>& json_table(json::For<ModernArguments>);
const json::Table<RuntimeVersionJson>& json_table(json::For<RuntimeVersionJson>);

json::Result<RuntimeVersionJson> parse_runtime_version_json(std::string_view text);

}  // namespace velmora::forge_install
