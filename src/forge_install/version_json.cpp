/*
 * Decodes a loader's version JSON and can write its argument parts back. Two values come in more
 * than one shape, an argument entry and a conditional's value, so they have hand-written readers
 * and writers that pick the variant from the node's kind. The field tables tie these to the struct
 * members, and parse_runtime_version_json starts from the outermost table.
 */
#include "forge_install/version_json.h"

namespace velmora::forge_install {

namespace {

using json::Node;

json::Value write_texts(const StringOrList& value) {
  // The shape that was read is the shape written: "a" stays a string and ["a"] stays an array of
  // one.
  if (const auto* one = std::get_if<std::string>(&value)) return *one;
  return json::write_as(std::get<std::vector<std::string>>(value));
}

json::Result<StringOrList> read_string_or_list(const Node& node) {
  if (node.kind == json::Kind::string) return StringOrList{std::string(node.string())};
  // A failed list read is dropped and replaced by one error placed at the whole node. For ["a", 1]
  // the message therefore points at the list, not at the 1.
  if (auto texts = json::read_as<std::vector<std::string>>(node)) return StringOrList{std::move(*texts)};
  return std::unexpected(
      json::error_at(node, "data did not match any variant of untagged enum StringOrList"));
}

json::Value write_argument_entry(const ArgumentEntry& entry) {
  if (const auto* plain = std::get_if<std::string>(&entry)) return *plain;
  return json::write_as(std::get<ConditionalArgument>(entry));
}

const json::Codec<ArgumentEntry> argument_entry{read_argument_entry, write_argument_entry};

}  // namespace

const json::Table<ConditionalArgument>& json_table(json::For<ConditionalArgument>) {
  using C = ConditionalArgument;
  // Neither field has a default, so an object without "rules" or "value" does not decode, and
  // read_argument_entry then refuses the entry. "value" names its codec explicitly because it may
  // be a string or a list.
  static const json::Table<C> table(
      "ConditionalArgument",
      {
          json::field("rules", &C::rules),
          json::field("value", &C::value, json::Codec<StringOrList>{read_string_or_list, write_texts}),
      });
  return table;
}

const json::Table<ModernArguments>& json_table(json::For<ModernArguments>) {
  using A = ModernArguments;
  using Entries = std::vector<ArgumentEntry>;
  // One codec serves both "game" and "jvm". It reads and writes item by item because an entry is a
  // variant that may be plain text or an object.
  static const json::Codec<Entries> entries{
      [](const Node& node) { return json::read_list<ArgumentEntry>(node, read_argument_entry); },
      [](const Entries& list) {
        // Starting from an explicit array keeps an empty list an array when written.
        json::Value out = json::Value::array();
        for (const ArgumentEntry& entry : list) out.push_back(write_argument_entry(entry));
        return out;
      }};
  static const json::Table<A> table("ModernArguments", {
                                                           json::field("game", &A::game, entries).otherwise(),
                                                           json::field("jvm", &A::jvm, entries).otherwise(),
                                                       });
  return table;
}

const json::Table<RuntimeVersionJson>& json_table(json::For<RuntimeVersionJson>) {
  using V = RuntimeVersionJson;
  // "minecraftArguments" needs no default, as its optional member already stands for absence;
  // "mainClass" has none and must be present.
  static const json::Table<V> table("RuntimeVersionJson",
                                    {
                                        json::field("mainClass", &V::main_class),
                                        json::field("arguments", &V::arguments).otherwise(),
                                        json::field("minecraftArguments", &V::minecraft_arguments),
                                        json::field("libraries", &V::libraries).otherwise(),
                                    });
  return table;
}

// The node's kind decides the form: a string is taken as it is, an object is tried as a
// conditional argument. Numbers, arrays, booleans and null match neither test and reach the error
// at the end.
json::Result<ArgumentEntry> read_argument_entry(const Node& node) {
  if (node.kind == json::Kind::string) return ArgumentEntry{std::string(node.string())};
  // The conditional form's own reason (a missing key, a bad rule) is not told:
  // the entry simply fits neither form.
  if (node.kind == json::Kind::object)
    if (auto conditional = json::read_as<ConditionalArgument>(node))
      return ArgumentEntry{std::move(*conditional)};
  return std::unexpected(
      json::error_at(node, "data did not match any variant of untagged enum ArgumentEntry"));
}

json::Result<RuntimeVersionJson> parse_runtime_version_json(std::string_view text) {
  return json::decode<RuntimeVersionJson>(text);
}

}  // namespace velmora::forge_install
