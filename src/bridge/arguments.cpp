/*
 * Turns a call's JSON object into typed values and gives them back to the command bodies by key.
 * The kind in the spec chooses the reader and so the variant alternative stored; the accessor for
 * that kind must be the one used later. A bad value from the page comes back as text, while a
 * wrong request from a body throws.
 */
#include <stdexcept>
#include <utility>

#include "bridge/command.h"

namespace velmora::bridge {
namespace {

// A body asking for a key the table does not give it, or with another kind,
// is a programming error; the bridge turns it into "erreur interne: ...".
template <class T>
const T& get(const std::map<std::string, Arguments::Value, std::less<>>& values, std::string_view key) {
  auto found = values.find(key);
  if (found == values.end()) throw std::logic_error("argument " + std::string(key) + " non lu");
  // get_if matches the exact alternative: text() on an optional_text key throws even when a string
  // was given.
  const T* value = std::get_if<T>(&found->second);
  if (value == nullptr) throw std::logic_error("argument " + std::string(key) + " d'un autre type");
  return *value;
}

std::string rejection(const CommandSpec& spec, const ArgSpec& arg, const std::string& reason) {
  return "invalid args `" + arg.key + "` for command `" + spec.name + "`: " + reason;
}

// The value of one present key, or the reader's description of its fault
// (without position: arguments are values, not a document).
std::expected<Arguments::Value, std::string> read_value(ArgKind kind, const json::Node& node) {
  // Brings the readers' different result types to one, keeping only the message of an error.
  auto wrap = [](auto result) -> std::expected<Arguments::Value, std::string> {
    if (!result) return std::unexpected(result.error().message);
    return Arguments::Value(std::move(*result));
  };
  switch (kind) {
    case ArgKind::text:
      return wrap(json::read_string(node));
    case ArgKind::optional_text:
      return wrap(json::read_optional<std::string>(node, json::read_string));
    case ArgKind::u32:
      return wrap(json::read_u32(node));
    case ArgKind::u64:
      return wrap(json::read_u64(node));
  }
  return std::unexpected(std::string("unknown kind"));
}

}  // namespace

const std::string& Arguments::text(std::string_view key) const { return get<std::string>(values_, key); }

std::optional<std::string> Arguments::optional_text(std::string_view key) const {
  return get<std::optional<std::string>>(values_, key);
}

std::uint32_t Arguments::u32(std::string_view key) const { return get<std::uint32_t>(values_, key); }

std::uint64_t Arguments::u64(std::string_view key) const { return get<std::uint64_t>(values_, key); }

// Keys the spec does not name are ignored.
std::expected<Arguments, std::string> read_arguments(const CommandSpec& spec, const json::Node& object) {
  Arguments out;
  for (const ArgSpec& arg : spec.args) {
    // Anything but an object, such as an array, counts as having no keys: required arguments are
    // then reported missing and optional ones are left empty.
    const json::Node* node = object.kind == json::Kind::object ? object.find(arg.key) : nullptr;
    if (node == nullptr) {
      if (arg.kind != ArgKind::optional_text)
        return std::unexpected(
            rejection(spec, arg, "command " + spec.name + " missing required key " + arg.key));
      // The empty optional is stored, not skipped: optional_text() would throw on a key without an
      // entry.
      out.set(arg.key, std::optional<std::string>{});
      continue;
    }
    auto value = read_value(arg.kind, *node);
    if (!value) return std::unexpected(rejection(spec, arg, value.error()));
    out.set(arg.key, std::move(*value));
  }
  return out;
}

}  // namespace velmora::bridge
