// The classpath handed to the game.
#pragma once

#include <filesystem>
#include <vector>

namespace velmora::launch {

// Drops every entry whose path came earlier, keeping the first place. Paths
// are compared component by component: "a//b", "a/./b" and "a/b/" are "a/b";
// letter case counts.
void dedupe_classpath(std::vector<std::filesystem::path>& classpath);

}  // namespace velmora::launch
