#include "platform/json/number.h"

#include <charconv>

namespace velmora::json {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a number out of a double's range lies above (true) or below it:
// the sign of its decimal magnitude decides.
bool overflows(std::string_view text) {
  std::size_t i = text.starts_with('-') ? 1 : 0;
  long long magnitude = 0;  // digits before the point, leading zeros skipped
  bool leading = true;
  long long zeros_after_point = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    if (leading && text[i] == '0') continue;
    leading = false;
    ++magnitude;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_digit(text[i]); ++i) {
      if (!leading) continue;
      if (text[i] != '0')
        leading = false;
      else
        ++zeros_after_point;
    }
  }
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    for (; i < text.size(); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  long long scale = magnitude > 0 ? magnitude : -zeros_after_point;
  return scale + exponent > 0;
}

}  // namespace

std::optional<double> read_floating(std::string_view text) {
  double value = 0.0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc::result_out_of_range) return value;
  if (overflows(text)) return std::nullopt;
  return text.starts_with('-') ? -0.0 : 0.0;
}

}  // namespace velmora::json
