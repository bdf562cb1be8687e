// Maven coordinates as relative library paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::loaders {

// "group:artifact:version[:classifier][@extension]" ->
// "group/with/slashes/artifact/version/artifact-version[-classifier].extension".
// The extension follows the last "@" ("jar" without one); parts after the
// classifier are ignored; empty parts are kept as they come. None with fewer
// than three parts. The result is not checked: a caller joining it to a
// folder tests that it stays inside.
std::optional<std::string> maven_path(std::string_view coordinate);

}  // namespace velmora::loaders
