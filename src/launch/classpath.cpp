#include "launch/classpath.h"

#include <set>
#include <string>

namespace velmora::launch {

namespace {

// The path's components without empty or "." steps (the leading "." of a
// relative path kept).
std::string comparable(const std::filesystem::path& path) {
  std::string key = path.has_root_directory() ? "/" : "";
  bool first = key.empty();
  for (const std::filesystem::path& part : path.relative_path()) {
    const std::string& name = part.native();
    if (name.empty() || (name == "." && !first)) continue;
    if (!key.empty() && key.back() != '/') key += '/';
    key += name;
    first = false;
  }
  return key;
}

}  // namespace

void dedupe_classpath(std::vector<std::filesystem::path>& classpath) {
  std::set<std::string> seen;
  std::erase_if(classpath, [&](const std::filesystem::path& entry) { return !seen.insert(comparable(entry)).second; });
}

}  // namespace velmora::launch
