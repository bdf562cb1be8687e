#include "forge_install/version_json.h"

#include "forge_install/record_fields.h"

namespace velmora::forge_install {

namespace {

using json::Node;

std::optional<StringOrList> string_or_list(const Node& node) {
  if (node.kind == json::Kind::string) return StringOrList{node.string};
  if (auto texts = read_texts(node)) return StringOrList{std::move(*texts)};
  return std::nullopt;
}

json::Result<ConditionalArgument> read_conditional(const Node& node) {
  static const auto record =
      json::Record<ConditionalArgument>("ConditionalArgument")
          .required("rules", list_of<ConditionalArgument, versions::Rule>(&ConditionalArgument::rules,
                                                                          versions::read_rule))
          .required("value", [](const Node& value, ConditionalArgument& argument) -> json::Status {
            auto read = string_or_list(value);
            if (!read) return std::unexpected(json::error_at(value, "no variant"));
            argument.value = std::move(*read);
            return {};
          });
  return record.read(node);
}

json::Result<ModernArguments> read_arguments(const Node& node) {
  using A = ModernArguments;
  static const auto record = json::Record<A>("ModernArguments")
                                 .optional("game", list_of<A, ArgumentEntry>(&A::game, read_argument_entry))
                                 .optional("jvm", list_of<A, ArgumentEntry>(&A::jvm, read_argument_entry));
  return record.read(node);
}

json::Result<RuntimeVersionJson> read_version_json(const Node& node) {
  using V = RuntimeVersionJson;
  static const auto record =
      json::Record<V>("RuntimeVersionJson")
          .text("mainClass", &V::main_class)
          .optional("arguments",
                    [](const Node& value, V& version) {
                      return json::Record<V>::assign(read_arguments(value), version.arguments);
                    })
          .optional_text("minecraftArguments", &V::minecraft_arguments)
          .optional("libraries", list_of<V, ForgeLibrary>(&V::libraries, read_forge_library));
  return record.read(node);
}

}  // namespace

json::Result<ArgumentEntry> read_argument_entry(const Node& node) {
  if (node.kind == json::Kind::string) return ArgumentEntry{node.string};
  // The conditional form's own reason (a missing key, a bad rule) is not told:
  // the entry simply fits neither form.
  if (node.kind == json::Kind::object)
    if (auto conditional = read_conditional(node)) return ArgumentEntry{std::move(*conditional)};
  return std::unexpected(
      json::error_at(node, "data did not match any variant of untagged enum ArgumentEntry"));
}

json::Result<RuntimeVersionJson> parse_runtime_version_json(std::string_view text) {
  return json::decode<RuntimeVersionJson>(text, read_version_json);
}

}  // namespace velmora::forge_install
