/*
 * Rebuilds a path's native bytes as UTF-8 text, decoding and appending one code point at a time.
 */
#include "forge_install/path_text.h"

#include "platform/json/utf8.h"

namespace velmora::forge_install {

std::string path_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  std::string text;
  text.reserve(bytes.size());
  // The loop header has no step because next_code_point itself moves `at` forward.
  for (std::size_t at = 0; at < bytes.size();) json::append_utf8(text, json::next_code_point(bytes, at));
  return text;
}

}  // namespace velmora::forge_install
