// The one loop each that reads a descriptor to its end and writes a whole
// buffer to it, resuming after interrupted and partial calls.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora::fs {

std::expected<std::string, std::error_code> read_all(int fd);
std::expected<void, std::error_code> write_all(int fd, std::string_view bytes);

}  // namespace velmora::fs
