#include "loaders/placeholders.h"

namespace velmora::loaders {

namespace {

std::string replace_all(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  out.reserve(text.size());
  std::size_t begin = 0;
  for (;;) {
    const std::size_t found = text.find(from, begin);
    if (found == std::string::npos) break;
    out.append(text, begin, found - begin);
    out += to;
    begin = found + from.size();
  }
  out.append(text, begin, std::string::npos);
  return out;
}

}  // namespace

std::string substitute_placeholders(std::string_view text, const Placeholders& values) {
  std::string out(text);
  for (const auto& [key, value] : values) out = replace_all(out, "${" + key + "}", value);
  return out;
}

}  // namespace velmora::loaders
