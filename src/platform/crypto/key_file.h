// The sealer's key file: 32 random bytes, mode 0600, in a folder created 0700.
#pragma once

#include <array>
#include <filesystem>
#include <optional>

namespace velmora::crypto {

// Key bytes, wiped from memory when dropped.
struct SealKey {
  std::array<unsigned char, 32> bytes{};
  SealKey() = default;
  SealKey(const SealKey&) = default;
  SealKey& operator=(const SealKey&) = default;
  ~SealKey();
};

// The key in `path`; none when the file is missing, unreadable, not a regular
// file or not exactly 32 bytes long.
std::optional<SealKey> read_key(const std::filesystem::path& path);

// The key in `path`, made first when there is no file yet. Concurrent first
// calls, in this process or another, all end with the one key that was
// published first. A damaged key file (not a regular file, or of the wrong
// length) is moved aside as "NAME.invalid-<timestamp>" and a new key made in
// its place; one that cannot be read now (no access) is left and gives none.
std::optional<SealKey> read_or_create_key(const std::filesystem::path& path);

}  // namespace velmora::crypto
