/*
 * Turns a Maven coordinate into its repository path by splitting off the extension, then the
 * colon-separated parts: "a.b:c:1:x@zip" gives "a/b/c/1/c-1-x.zip".
 */
#include <string>
#include <vector>

#include "versions/installer.h"

namespace velmora::versions {

std::optional<std::string> library_path(std::string_view coordinate) {
  std::string extension = "jar";
  // Cut before the colon split, so that the extension never ends up inside the version or
  // classifier.
  if (auto at = coordinate.rfind('@'); at != std::string_view::npos) {
    extension = std::string(coordinate.substr(at + 1));
    coordinate = coordinate.substr(0, at);
  }
  std::vector<std::string> parts;
  std::size_t begin = 0;
  for (;;) {
    auto colon = coordinate.find(':', begin);
    // A count of npos takes the rest of the string, so the last part needs no case of its own.
    parts.emplace_back(coordinate.substr(begin, colon == std::string_view::npos ? colon : colon - begin));
    if (colon == std::string_view::npos) break;
    begin = colon + 1;
  }
  if (parts.size() < 3) return std::nullopt;
  std::string group = parts[0];
  for (char& c : group)
    if (c == '.') c = '/';
  const std::string& artifact = parts[1];
  const std::string& version = parts[2];
  std::string file = artifact + "-" + version;
  if (parts.size() >= 4) file += "-" + parts[3];
  file += "." + extension;
  return group + "/" + artifact + "/" + version + "/" + file;
}

}  // namespace velmora::versions
