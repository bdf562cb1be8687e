// Reading a floating number's text, shared by the reader and the nodes.
#pragma once

#include <optional>
#include <string_view>

namespace velmora::json {

// The value of a well-formed JSON number as a double; none when it lies too
// far from zero for one. A value too close to zero reads as zero of its sign.
std::optional<double> read_floating(std::string_view text);

}  // namespace velmora::json
