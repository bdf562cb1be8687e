// The garbage-collector flags every game start passes to Java.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::launch {

// 19 flags in a fixed order; five of them take larger values from 12000 MB
// of heap on (G1 young sizes, region size, reserve, occupancy threshold).
std::vector<std::string> default_jvm_flags(std::uint32_t ram_mb);

}  // namespace velmora::launch
