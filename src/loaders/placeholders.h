// "${key}" placeholders in launch arguments.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace velmora::loaders {

using Placeholders = std::map<std::string, std::string>;

// A copy of `text` in which every "${key}" of a key in `values` is replaced by
// its value, in one left-to-right pass without overlap: a value put in is never
// searched again, for any key. Unknown keys, unclosed "${" and letter case that
// differs stay as written.
std::string substitute_placeholders(std::string_view text, const Placeholders& values);

}  // namespace velmora::loaders
