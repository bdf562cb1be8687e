// The classpath handed to the game.
#pragma once

#include <filesystem>
#include <vector>

namespace velmora::launch {

// Drops every entry whose path came earlier, keeping the first place. Paths
// are compared component by component: "a//b", "a/./b" and "a/b/" are "a/b";
// letter case counts.
void dedupe_classpath(std::vector<std::filesystem::path>& classpath);

// Adds a loader's entries after the game's. An entry that is another version
// of one of the game's libraries (same group, artifact and classifier, read
// from its Maven place under `libraries_dir`) takes that library's place, so
// that one version of it is on the classpath and the loader's is found; the
// game's other copies of it go. Entries outside `libraries_dir`, or not in
// the Maven layout, are appended as they are.
void add_loader_classpath(std::vector<std::filesystem::path>& classpath,
                          std::vector<std::filesystem::path> loader_entries,
                          const std::filesystem::path& libraries_dir);

}  // namespace velmora::launch
