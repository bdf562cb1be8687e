// One-line, ASCII names for table cases, so that every case keeps a distinct
// name when CTest lists them.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string_view>

namespace velmora::json {

inline void print_case(std::string_view text, std::ostream* out) {
  *out << nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace velmora::json
