// A path as it goes into a text (a data value, an argument, a message): UTF-8,
// with what does not convert replaced by U+FFFD.
#pragma once

#include <filesystem>
#include <string>

namespace velmora::forge_install {

std::string path_text(const std::filesystem::path& path);

}  // namespace velmora::forge_install
