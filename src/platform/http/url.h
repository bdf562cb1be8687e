// URL pieces: percent-encoding and form bodies.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::http {

// Percent-encodes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~),
// so the text can stand as one path segment or one query value.
std::string encode_component(std::string_view text);

// Appends "%XX", the byte in upper-case hex.
void append_escaped(std::string& out, unsigned char c);

// application/x-www-form-urlencoded body from pairs, in the given order
// (space as "+", as browsers and form encoders write it).
std::string form_body(const std::vector<std::pair<std::string, std::string>>& pairs);

// "a=1&b=2" query text, each part encoded with encode_component.
std::string query(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace velmora::http
