// Value readers with the launcher's texts for a wrong kind (invalid type) and
// a number of the right kind out of range (invalid value).
#include <limits>

#include "platform/json/json.h"
#include "platform/json/placement.h"

namespace velmora::json {
namespace {

// An integer read into a narrower unsigned type.
template <class U>
Result<U> read_unsigned(const Node& node, std::string_view what) {
  switch (node.kind) {
    case Kind::unsigned_integer:
      // Compared before the cast, which would wrap: 4294967296 read as u32 would otherwise come
      // out as 0.
      if (node.unsigned_integer() > std::numeric_limits<U>::max())
        return std::unexpected(invalid_value(node, what));
      return static_cast<U>(node.unsigned_integer());
    // A negative number is still an integer, so it counts as out of range, not as the wrong kind.
    case Kind::negative_integer:
      return std::unexpected(invalid_value(node, what));
    // A floating node ends here whatever its value: nothing is rounded to an integer.
    default:
      return std::unexpected(invalid_type(node, what));
  }
}

std::string ticked(std::string_view name) { return "`" + std::string(name) + "`"; }

// The wording depends on the count: `a`, then `a` or `b`, then one of `a`, `b`, `c`. The list must
// not be empty, or the text stops after "one of ".
std::string one_of(const std::vector<std::string>& names) {
  if (names.size() == 1) return ticked(names[0]);
  if (names.size() == 2) return ticked(names[0]) + " or " + ticked(names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + ticked(names[i]);
  return out;
}

}  // namespace

Result<std::string> read_string(const Node& node) {
  if (node.kind != Kind::string) return std::unexpected(invalid_type(node, "a string"));
  return std::string(node.string());
}

Result<bool> read_bool(const Node& node) {
  if (node.kind != Kind::boolean) return std::unexpected(invalid_type(node, "a boolean"));
  return node.boolean();
}

Result<std::uint32_t> read_u32(const Node& node) { return read_unsigned<std::uint32_t>(node, "u32"); }

Result<std::uint64_t> read_u64(const Node& node) { return read_unsigned<std::uint64_t>(node, "u64"); }

Result<std::int64_t> read_i64(const Node& node) {
  switch (node.kind) {
    case Kind::unsigned_integer:
      // The limit is cast so that both sides compare as unsigned; 9223372036854775808, one past
      // it, is refused instead of turning negative.
      if (node.unsigned_integer() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::unexpected(invalid_value(node, "i64"));
      return static_cast<std::int64_t>(node.unsigned_integer());
    case Kind::negative_integer:
      return node.negative_integer();
    default:
      return std::unexpected(invalid_type(node, "i64"));
  }
}

Result<double> read_f64(const Node& node) {
  switch (node.kind) {
    case Kind::floating:
      return node.floating();
    // Integers are accepted too, so 3 reads as 3.0; past 2^53 the cast may round, as
    // 9007199254740993 has no exact double.
    case Kind::unsigned_integer:
      return static_cast<double>(node.unsigned_integer());
    case Kind::negative_integer:
      return static_cast<double>(node.negative_integer());
    default:
      return std::unexpected(invalid_type(node, "f64"));
  }
}

Result<std::string> read_variant(const Node& node, const std::vector<std::string>& variants) {
  // Names are read as strings only; the map form of a variant is not offered.
  if (node.kind != Kind::string) return std::unexpected(Error{"expected value", before(node)});
  // The comparison is exact, so case counts; an empty list falls through to the error.
  for (const std::string& variant : variants)
    if (variant == node.string()) return variant;
  // Emptiness is tested here because one_of needs a name. With a and b the message ends in
  // "expected `a` or `b`".
  std::string expected = variants.empty() ? "there are no variants" : "expected " + one_of(variants);
  return std::unexpected(error_at(node, "unknown variant `" + std::string(node.string()) + "`, " + expected));
}

}  // namespace velmora::json
