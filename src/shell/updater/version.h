// Release versions: "MAJOR.MINOR.PATCH", an optional "-pre.release" and
// "+build" (ignored), with an optional leading "v". Ordered by semantic
// versioning precedence: 0.1.1 < 0.1.2 < 0.2.0, and 1.0.0-beta < 1.0.0.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::shell::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers

  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }
};

std::optional<Version> parse_version(std::string_view text);

}  // namespace velmora::shell::updater
