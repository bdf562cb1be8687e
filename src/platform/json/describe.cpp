// The wording of faults: how a value is named, and where a fault is placed.
// The texts are those of the launcher's historical reader (serde_json): floats
// in their shortest round-trip form (4096.0, 1000.0, 1e300), strings quoted
// and escaped as Rust's debug form would.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/json/json.h"
#include "platform/json/placement.h"
#include "platform/text/utf8.h"

namespace velmora::json {
namespace {

// Shortest digits that read back as `value`, laid out plainly while the
// point stays within 16 digits (always with a fraction), else as "1.5e300".
std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out = std::signbit(value) ? "-" : "";
  if (value == 0) return out + "0.0";
  char buffer[40];
  auto written =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
  std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e))
    if (c != '.') digits += c;
  std::string_view exponent_text = scientific.substr(e + 1);
  if (exponent_text.starts_with('+')) exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  if (point >= length && point <= 16) return out + digits + std::string(point - length, '0') + ".0";
  if (point > 0 && point <= 16) return out + digits.substr(0, point) + "." + digits.substr(point);
  if (point > -5 && point <= 0) return out + "0." + std::string(-point, '0') + digits;
  std::string mantissa = length == 1 ? digits : digits.substr(0, 1) + "." + digits.substr(1);
  return out + mantissa + "e" + std::to_string(point - 1);
}

// Characters Rust's debug form writes as \u{..}: controls, and the invisible
// ones most likely in a file (combining marks, format characters). Rarer
// unprintable characters are written as they are.
bool escaped_in_debug(std::uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         c == 0xFEFF;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t index = 0; index < text.size();) {
    std::uint32_t c = velmora::text::next_code_point(text, index);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case 0:
        out += "\\0";
        continue;
      default:
        break;
    }
    if (escaped_in_debug(c)) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(c));
      out += hex;
    } else {
      velmora::text::append_utf8(out, c);
    }
  }
  return out + "\"";
}

bool placed(const Node& node) { return node.start.line != 0 || node.end.line != 0; }

}  // namespace

std::optional<Position> after(const Node& node) {
  if (!placed(node)) return std::nullopt;
  return node.end;
}

std::optional<Position> before(const Node& node) {
  if (!placed(node)) return std::nullopt;
  return Position{node.start.line, node.start.column == 0 ? 0 : node.start.column - 1};
}

std::string Error::text() const {
  if (!position || position->line == 0) return message;
  return message + " at line " + std::to_string(position->line) + " column " +
         std::to_string(position->column);
}

std::string describe(const Node& node) {
  switch (node.kind) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return node.boolean() ? "boolean `true`" : "boolean `false`";
    case Kind::unsigned_integer:
      return "integer `" + std::to_string(node.unsigned_integer()) + "`";
    case Kind::negative_integer:
      return "integer `" + std::to_string(node.negative_integer()) + "`";
    case Kind::floating:
      return "floating point `" + float_text(node.floating()) + "`";
    case Kind::string:
      return "string " + debug_quoted(node.string());
    case Kind::array:
      return "sequence";
    case Kind::object:
      return "map";
  }
  return "null";
}

Error invalid_type(const Node& node, std::string_view what) {
  bool container = node.kind == Kind::array || node.kind == Kind::object;
  return Error{"invalid type: " + describe(node) + ", expected " + std::string(what),
               container ? before(node) : after(node)};
}

Error invalid_value(const Node& node, std::string_view what) {
  return Error{"invalid value: " + describe(node) + ", expected " + std::string(what), after(node)};
}

Error error_at(const Node& node, std::string message) { return Error{std::move(message), after(node)}; }

}  // namespace velmora::json
