// Names from outside (archive entries, manifest paths, library coordinates,
// version ids, item file names, hashes) joined to a folder must stay inside it.
//
// Both "/" and "\" are separators. Refused: empty names, absolute names,
// drive-prefixed names ("C:..."), names holding NUL, any ".." component, and
// names that lead nowhere but the folder itself ("." or "./"). Empty and "."
// pieces ("a//b", "./a", a trailing "/") name no step and are skipped.
// The relative text is tested before joining: in C++ `base / "/abs"` replaces
// `base`.
//
// A name must also be one the system can make and then open by name: no
// step longer than NAME_MAX, which it refuses to make (an archive's writing
// would fail halfway), and a full path short enough: below an open folder a
// writer can make a file at any depth, and one past PATH_MAX is then out of
// reach of every program, this one included (its folder cannot even be
// deleted by path). The readers of archives and indexes refuse such a name
// before anything is written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::fs {

bool is_safe_relative(std::string_view name);

// The steps of a safe `name` in order (empty and "." pieces dropped), or none
// when it is not safe. The views point into `name`.
std::optional<std::vector<std::string_view>> safe_components(std::string_view name);

// True when `name` is exactly one safe component (no separator at all, not ".").
bool is_safe_component(std::string_view name);

// The longest path the system takes, its final NUL included (PATH_MAX).
inline constexpr std::size_t max_path_bytes = 4096;
// The longest step of a path the system makes (NAME_MAX).
inline constexpr std::size_t max_step_bytes = 255;

// Whether the safe `name` can be placed below `base`: none of its steps is
// longer than max_step_bytes, and the path they make below it ("/" between
// the steps, and between `base` and the first unless `base` ends in "/")
// holds fewer than max_path_bytes bytes. An unsafe name fits nowhere.
bool fits_below(const std::filesystem::path& base, std::string_view name);

// The refusal of a safe name that does not fit (fits_below), naming the cause:
// for a step longer than max_step_bytes "nom trop long (255 octets au plus):
// "{that step's first 64 bytes}…"", otherwise "chemin trop long une fois
// placé (4096 octets au moins): "{the name's first 64 bytes}…"".
std::string too_long_text(std::string_view name);

// `base` joined with the components of `name` (either separator), or none
// when `name` is not safe or the joined path would not fit (fits_below).
std::optional<std::filesystem::path> join_inside(const std::filesystem::path& base, std::string_view name);

}  // namespace velmora::fs
