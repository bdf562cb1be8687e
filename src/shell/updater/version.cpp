/*
 * Parses release versions and orders them by semantic versioning precedence. parse_version cuts
 * the text into numbers and pre-release identifiers, and one bad piece rejects the whole text. The
 * ordering relies on that strictness: compare_identifier takes the longer digit string for the
 * larger number, which holds only without leading zeros.
 */
#include "shell/updater/version.h"

#include <algorithm>
#include <charconv>

#include "platform/text/ascii.h"

namespace velmora::shell::updater {

namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> number(std::string_view text) {
  // Semantic versions forbid leading zeros in numeric parts.
  if (!all_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports a value that does not fit in 64 bits, so 18446744073709551616 is rejected
  // instead of wrapping to 0.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The parts are views into `text` and must not outlive it. Empty parts are kept, so "1..2" gives
// "1", "" and "2", and the callers' checks can reject them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

bool valid_identifier(std::string_view part) {
  if (part.empty()) return false;
  return std::all_of(part.begin(), part.end(), [](char c) { return text::is_ascii_alnum(c) || c == '-'; });
}

// Pre-release identifiers: numeric ones compare as numbers and sort before
// alphanumeric ones; a shorter list that is a prefix sorts first.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_number = all_digits(a), b_number = all_digits(b);
  if (a_number && b_number) {
    // Without leading zeros a longer digit string is a larger number, so "9" sorts before "10"; at
    // equal length, text order is number order.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_number != b_number) return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release sorts after every pre-release of itself.
  if (a.pre_release.empty() || b.pre_release.empty())
    return b.pre_release.size() == a.pre_release.size() ? std::strong_ordering::equal
           : a.pre_release.empty()                      ? std::strong_ordering::greater
                                                        : std::strong_ordering::less;
  const std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
  // The first differing identifier decides: for alpha.2 and alpha.10, "alpha" ties, then "2" sorts
  // before "10".
  for (std::size_t i = 0; i < common; ++i)
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  return a.pre_release.size() <=> b.pre_release.size();
}

std::optional<Version> parse_version(std::string_view text) {
  // Drops one lowercase "v" only; "V1.2.3" fails later because "V1" is not a number.
  if (text.starts_with('v')) text.remove_prefix(1);
  // The build part must go before the search for "-", as it may hold one itself: "1.2.3+a-b" would
  // otherwise give the core "1.2.3+a". Without a "+", find gives npos and the whole text stays.
  text = text.substr(0, text.find('+'));
  std::string_view core = text.substr(0, text.find('-'));
  const auto numbers = split(core, '.');
  if (numbers.size() != 3) return std::nullopt;
  Version version;
  auto major = number(numbers[0]), minor = number(numbers[1]), patch = number(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  // The core is shorter only when a "-" was found. "1.0.0-beta.2" has a core of 5 characters, so
  // the rest starts at 6 and gives "beta" and "2".
  if (core.size() < text.size()) {
    for (std::string_view part : split(text.substr(core.size() + 1), '.')) {
      // An empty identifier fails, as in "1.0.0-", and so does a numeric one with a leading zero,
      // as in "1.0.0-01".
      if (!valid_identifier(part) || (all_digits(part) && !number(part))) return std::nullopt;
      version.pre_release.emplace_back(part);
    }
  }
  return version;
}

}  // namespace velmora::shell::updater
