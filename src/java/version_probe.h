// Asking one Java runtime for its major version.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace velmora::java {

// A probe that has not ended by then is killed and gives no answer.
inline constexpr std::chrono::milliseconds default_probe_limit{15000};

// The major version in the banner that "java -version" writes on its error
// stream: the text between the first two double quotes, split at ".", whose
// first part is the major version, or the second part when the first is 1
// ("1.8.0_392" gives 8, "17.0.9" 17, "21" 21). None when there is no quoted
// text or the part is not a plain unsigned number ("21-ea").
std::optional<std::uint32_t> parse_version_banner(std::string_view error_stream);

// Runs `program -version` (a path, or a bare name looked up on PATH) with no
// input and reads its banner; none when it cannot run, does not end within
// `limit`, or writes no readable banner. The exit status and the standard
// output are ignored.
std::optional<std::uint32_t> java_major_version(const std::filesystem::path& program,
                                                std::chrono::milliseconds limit = default_probe_limit);

}  // namespace velmora::java
