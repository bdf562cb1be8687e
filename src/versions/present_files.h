// Which files of an install are already in place, tested in parallel: a file
// with an expected SHA-1 passes when its content hashes to exactly that text,
// a file without one when it exists at all.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::versions {

struct PresenceCheck {
  std::filesystem::path path;
  std::optional<std::string> sha1;
};

// One verdict per check, in the same order.
std::vector<bool> files_in_place(const std::vector<PresenceCheck>& checks, std::size_t threads);

// The file exists (its metadata can be read, links followed).
bool is_present(const std::filesystem::path& path);

}  // namespace velmora::versions
