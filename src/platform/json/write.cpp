#include "platform/json/json.h"

namespace velmora::json {

// Replacing invalid UTF-8 keeps a store write from failing on one odd name.
std::string pretty(const Value& value) { return value.dump(2, ' ', false, Value::error_handler_t::replace); }

std::string compact(const Value& value) {
  return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace velmora::json
