#include "platform/http/url.h"

namespace velmora::http {

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void append_escaped(std::string& out, unsigned char c) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(digits[c >> 4]);
  out.push_back(digits[c & 0x0F]);
}

std::string form_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c == ' ')
      out.push_back('+');
    else if (unreserved(c) || c == '*')
      out.push_back(static_cast<char>(c));
    else
      append_escaped(out, c);
  }
  return out;
}

}  // namespace

std::string encode_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (unreserved(c))
      out.push_back(static_cast<char>(c));
    else
      append_escaped(out, c);
  }
  return out;
}

std::string form_body(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    out += form_component(key);
    out.push_back('=');
    out += form_component(value);
  }
  return out;
}

std::string query(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    out += encode_component(key);
    out.push_back('=');
    out += encode_component(value);
  }
  return out;
}

}  // namespace velmora::http
