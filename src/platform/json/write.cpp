#include "platform/json/json.h"

namespace velmora::json {
namespace {

constexpr std::size_t indent_step = 2;

// `text`, a value's pretty text, as it stands `depth` levels deep: each line
// after the first indented `depth` steps further. Every line feed of a JSON
// text lies between its tokens (one inside a string is escaped).
void append_nested(std::string& out, std::string_view text, unsigned depth) {
  for (;;) {
    const std::size_t line_end = text.find('\n');
    if (line_end == std::string_view::npos) {
      out.append(text);
      return;
    }
    out.append(text.substr(0, line_end + 1));
    out.append(depth * indent_step, ' ');
    text.remove_prefix(line_end + 1);
  }
}

}  // namespace

// Replacing invalid UTF-8 keeps a store write from failing on one odd name.
std::string pretty(const Value& value) { return value.dump(2, ' ', false, Value::error_handler_t::replace); }

void append_pretty_array(std::string& out, std::size_t count,
                         const std::function<Value(std::size_t)>& element, unsigned depth) {
  if (count == 0) {
    out.append("[]");
    return;
  }
  out.append("[\n");
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out.append(",\n");
    out.append((depth + 1) * indent_step, ' ');
    Value value = element(i);
    append_nested(out, written_then_released(value, pretty), depth + 1);
  }
  out.append("\n");
  out.append(depth * indent_step, ' ');
  out.append("]");
}

std::string compact(const Value& value) {
  return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

namespace {

bool has_children(const Value& value) { return value.is_structured() && !value.empty(); }

// The last child of an array or an object.
Value& last_child(Value& container) {
  if (container.is_array()) return container.get_ref<Value::array_t&>().back();
  return container.get_ref<Value::object_t&>().back().second;
}

void drop_last_child(Value& container) {
  if (container.is_array())
    container.get_ref<Value::array_t&>().pop_back();
  else
    container.get_ref<Value::object_t&>().pop_back();
}

}  // namespace

void release(Value& value) noexcept {
  while (has_children(value)) {
    Value* container = &value;
    while (has_children(last_child(*container))) container = &last_child(*container);
    drop_last_child(*container);
  }
  value = nullptr;
}

}  // namespace velmora::json
