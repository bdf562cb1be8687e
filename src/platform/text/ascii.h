// ASCII case, whatever the locale: only the letters A-Z change; every other
// byte (those of a UTF-8 sequence included) stays as it is. For the names and
// hex digits of protocols and services, never for text shown to the player.
#pragma once

#include <string>
#include <string_view>

namespace velmora::text {

char ascii_lower(char c);
std::string ascii_lower(std::string_view text);

// Equal once both are ASCII-lower-cased.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace velmora::text
