// The failure of starting or waiting for a child process.
#pragma once

#include <string>
#include <system_error>

namespace velmora::process {

struct Error {
  std::error_code code;
  // The system's message followed by " (os error N)".
  std::string text() const { return code.message() + " (os error " + std::to_string(code.value()) + ")"; }
};

}  // namespace velmora::process
