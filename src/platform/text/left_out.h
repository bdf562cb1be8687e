// The line that stands for the bytes left out of an output too long to keep
// whole (a child's stream, the end of a game's log).
#pragma once

#include <cstdint>
#include <string>

namespace velmora::text {

// "[... N octets omis ...]", without a line end.
std::string left_out_line(std::uint64_t bytes);

}  // namespace velmora::text
