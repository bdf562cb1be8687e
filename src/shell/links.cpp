#include "shell/links.h"

#include <regex>

#include "shell/config.h"

namespace velmora::shell {

bool is_allowed_link(std::string_view uri) {
  static const std::regex pattern(std::string(config::allowed_links), std::regex::ECMAScript);
  // Control characters never belong in a link handed to another program.
  for (unsigned char c : uri)
    if (c < 0x20 || c == 0x7f) return false;
  return std::regex_search(uri.begin(), uri.end(), pattern);
}

}  // namespace velmora::shell
