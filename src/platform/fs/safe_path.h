// Names from outside (archive entries, manifest paths, library coordinates,
// version ids, item file names, hashes) joined to a folder must stay inside it.
//
// Both "/" and "\" are separators. Refused: empty names, absolute names,
// drive-prefixed names ("C:..."), names holding NUL, any ".." component, and
// names that lead nowhere but the folder itself ("." or "./"). Empty and "."
// pieces ("a//b", "./a", a trailing "/") name no step and are skipped.
// The relative text is tested before joining: in C++ `base / "/abs"` replaces
// `base`.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora::fs {

bool is_safe_relative(std::string_view name);

// The steps of a safe `name` in order (empty and "." pieces dropped), or none
// when it is not safe. The views point into `name`.
std::optional<std::vector<std::string_view>> safe_components(std::string_view name);

// True when `name` is exactly one safe component (no separator at all, not ".").
bool is_safe_component(std::string_view name);

// `base` joined with the components of `name` (either separator), or none
// when `name` is not safe.
std::optional<std::filesystem::path> join_inside(const std::filesystem::path& base, std::string_view name);

}  // namespace velmora::fs
