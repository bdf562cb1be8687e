#include "platform/fs/safe_path.h"

#include <algorithm>
#include <vector>

#include "platform/text/ascii.h"
#include "platform/text/utf8.h"

namespace velmora::fs {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// "C:", "c:\x", "C:x": a drive letter, which on the platform the names come
// from would leave the folder.
bool has_drive_prefix(std::string_view name) {
  return name.size() >= 2 && text::is_ascii_letter(name[0]) && name[1] == ':';
}

bool is_long_step(std::string_view part) { return part.size() > max_step_bytes; }

// The length of the path joining makes: a separator after `base` only where
// it does not end in one already, then one between the steps.
bool fits(const std::filesystem::path& base, const std::vector<std::string_view>& parts) {
  const std::string& text = base.native();
  std::size_t length = text.size() + (text.empty() || text.back() == '/' ? 0 : 1);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (is_long_step(parts[i])) return false;
    length += (i == 0 ? 0 : 1) + parts[i].size();
  }
  return length < max_path_bytes;
}

// `prefix` then the first 64 bytes of `shown` in quotes, "…" when cut.
std::string refusal_naming(std::string prefix, std::string_view shown) {
  constexpr std::size_t kept = 64;
  std::string text = std::move(prefix) + " \"" + text::to_valid_utf8(shown.substr(0, kept));
  if (shown.size() > kept) text += "…";
  return text + "\"";
}

}  // namespace

std::optional<std::vector<std::string_view>> safe_components(std::string_view name) {
  if (name.empty() || is_separator(name.front()) || has_drive_prefix(name)) return std::nullopt;
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  while (begin <= name.size()) {
    std::size_t end = begin;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const std::string_view part = name.substr(begin, end - begin);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(part);
    begin = end + 1;
  }
  // A name that stays on the folder itself ("." or "./") names nothing inside it.
  if (parts.empty()) return std::nullopt;
  return parts;
}

bool is_safe_relative(std::string_view name) { return safe_components(name).has_value(); }

bool is_safe_component(std::string_view name) {
  for (char c : name)
    if (is_separator(c)) return false;
  return name != "." && is_safe_relative(name);
}

bool fits_below(const std::filesystem::path& base, std::string_view name) {
  auto parts = safe_components(name);
  return parts && fits(base, *parts);
}

std::string too_long_text(std::string_view name) {
  if (auto parts = safe_components(name)) {
    const auto step = std::ranges::find_if(*parts, is_long_step);
    if (step != parts->end())
      return refusal_naming("nom trop long (" + std::to_string(max_step_bytes) + " octets au plus):", *step);
  }
  return refusal_naming(
      "chemin trop long une fois placé (" + std::to_string(max_path_bytes) + " octets au moins):", name);
}

std::optional<std::filesystem::path> join_inside(const std::filesystem::path& base, std::string_view name) {
  auto parts = safe_components(name);
  if (!parts || !fits(base, *parts)) return std::nullopt;
  std::filesystem::path joined = base;
  for (std::string_view part : *parts) joined /= std::filesystem::path(std::string(part));
  return joined;
}

}  // namespace velmora::fs
