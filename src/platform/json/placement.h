// Where a fault in a value is placed, for the readers built here.
#pragma once

#include <optional>

#include "platform/json/json.h"

namespace velmora::json {

// A fault in a value read whole: its last byte. None for a node built in code.
std::optional<Position> after(const Node& node);

// A fault seen at a container's opening bracket, before it is read: the byte
// before the bracket (column 0 when the bracket starts a line).
std::optional<Position> before(const Node& node);

}  // namespace velmora::json
