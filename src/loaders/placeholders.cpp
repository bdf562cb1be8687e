#include "loaders/placeholders.h"

namespace velmora::loaders {

std::string substitute_placeholders(std::string_view text, const Placeholders& values) {
  // One pass over the text: an inserted value is never searched again, for any
  // key, so a value that happens to hold "${other}" (a player's name, a
  // folder) cannot pull another value, such as the token, into the argument.
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, 2, "${") == 0) {
      const std::size_t close = text.find('}', at + 2);
      if (close != std::string_view::npos) {
        auto found = values.find(std::string(text.substr(at + 2, close - at - 2)));
        if (found != values.end()) {
          out += found->second;
          at = close + 1;
          continue;
        }
      }
    }
    out += text[at++];
  }
  return out;
}

}  // namespace velmora::loaders
