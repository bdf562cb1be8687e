/*
 * Builds the marker line from fixed text and a decimal count.
 */
#include "platform/text/left_out.h"

namespace velmora::text {

std::string left_out_line(std::uint64_t bytes) {
  return "[... " + std::to_string(bytes) + " octets omis ...]";
}

}  // namespace velmora::text
