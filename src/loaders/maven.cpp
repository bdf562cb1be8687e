/*
 * Builds the relative library path of a Maven coordinate: the extension is cut off first, the rest
 * is split at its colons, and the pieces are joined again as folders and a file name.
 */
#include "loaders/maven.h"

#include <vector>

namespace velmora::loaders {

namespace {

// n colons give n + 1 parts, so even an empty text yields one empty part.
std::vector<std::string_view> split_colons(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t colon = text.find(':', begin);
    if (colon == std::string_view::npos) {
      parts.push_back(text.substr(begin));
      return parts;
    }
    parts.push_back(text.substr(begin, colon - begin));
    begin = colon + 1;
  }
}

}  // namespace

std::optional<std::string> maven_path(std::string_view coordinate) {
  std::string_view extension = "jar";
  if (const std::size_t at = coordinate.rfind('@'); at != std::string_view::npos) {
    extension = coordinate.substr(at + 1);
    coordinate = coordinate.substr(0, at);
  }
  const std::vector<std::string_view> parts = split_colons(coordinate);
  if (parts.size() < 3) return std::nullopt;

  // Only the group's dots become folders: "org.demo:a.b:1.0" gives "org/demo/a.b/1.0/a.b-1.0.jar".
  std::string group(parts[0]);
  for (char& c : group)
    if (c == '.') c = '/';
  const std::string artifact(parts[1]);
  const std::string version(parts[2]);
  std::string file = artifact + "-" + version;
  if (parts.size() >= 4) file += "-" + std::string(parts[3]);
  file += "." + std::string(extension);
  return group + "/" + artifact + "/" + version + "/" + file;
}

}  // namespace velmora::loaders
