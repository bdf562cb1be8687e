#include "platform/json/json.h"

namespace velmora::json {

// Replacing invalid UTF-8 keeps a store write from failing on one odd name.
std::string pretty(const Value& value) { return value.dump(2, ' ', false, Value::error_handler_t::replace); }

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
