// Credentials at rest: the Linux stand-in for the per-user data protection.
//
// AES-256-GCM with a random 256-bit key kept in a key file of mode 0600 in the
// user's own data folder (outside any portable folder, so that a copied folder
// cannot be opened elsewhere). Sealed text is "sealed:v1:" followed by
// base64(nonce | ciphertext | tag); a value without the prefix is an older
// plain value.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::crypto {

inline constexpr std::string_view sealed_prefix = "sealed:v1:";

class Sealer {
 public:
  // Uses (and creates on first seal) the key file at `key_file`.
  explicit Sealer(std::filesystem::path key_file);

  // The key file of the current user: $XDG_DATA_HOME/velmora-launcher/seal.key
  // (or ~/.local/share/...), whatever the portable mode. Empty when neither
  // variable holds an absolute folder; such a sealer seals nothing.
  static std::filesystem::path default_key_file();

  // Sealed text for `plain`; an empty plain text stays empty. None when the key
  // cannot be had (the caller then stores nothing rather than the clear text).
  // The first seal creates the key file (0600, its missing folders 0700); a
  // damaged key file is moved aside and replaced (see read_or_create_key).
  std::optional<std::string> seal(std::string_view plain) const;

  // The plain text: a value without the prefix is returned as it is; a sealed
  // value that cannot be opened (another user's key, damaged text) gives none.
  std::optional<std::string> unseal(std::string_view stored) const;

 private:
  std::filesystem::path key_file_;
};

}  // namespace velmora::crypto
