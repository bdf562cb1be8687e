// This process's memory as the kernel counts it, for tests that bound what an
// operation holds.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace velmora::test {

// A line of /proc/self/status in KB: "VmRSS:" (resident now) or "VmHWM:"
// (the peak so far); 0 when it is missing.
inline std::uint64_t status_kb(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return std::stoull(line.substr(field.size()));
  return 0;
}

}  // namespace velmora::test
