/*
 * Runs a Java program with -version and reads the major version from its error stream.
 * java_major_version captures the run within the limit and passes the text to
 * parse_version_banner, which cuts out the first quoted text and hands a dotted part of it to
 * read_unsigned. A failure at any step comes out as none.
 */
#include "java/version_probe.h"

#include <charconv>
#include <string>
#include <vector>

#include "platform/process/capture.h"

namespace velmora::java {

namespace {

// Digits only, one leading "+" allowed, no overflow.
std::optional<std::uint32_t> read_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first non-digit, so the end check is what refuses "21-ea".
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::uint32_t> parse_version_banner(std::string_view error_stream) {
  const std::size_t open = error_stream.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = error_stream.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view version = error_stream.substr(open + 1, close - open - 1);

  const std::size_t first_dot = version.find('.');
  const auto first = read_unsigned(version.substr(0, first_dot));
  if (!first) return std::nullopt;
  if (*first != 1) return first;
  if (first_dot == std::string_view::npos) return std::nullopt;
  const std::string_view rest = version.substr(first_dot + 1);
  // For "1.8.0_392" rest is "8.0_392", giving 8; for "1.8" no second dot is found and the whole
  // rest is read.
  return read_unsigned(rest.substr(0, rest.find('.')));
}

std::optional<std::uint32_t> java_major_version(const std::filesystem::path& program,
                                                std::chrono::milliseconds limit) {
  auto run = process::run_capture({program.string(), "-version"}, limit);
  if (!run) return std::nullopt;
  return parse_version_banner(run->err);
}

}  // namespace velmora::java
