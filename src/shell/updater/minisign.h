// Minisign signatures (Ed25519), as the update packages are signed.
//
// The public key setting is base64 of the two-line minisign key file: an
// "untrusted comment:" line, then base64 of 42 bytes ("Ed", an 8-byte key id,
// the 32-byte Ed25519 key). A signature file has four lines: an untrusted
// comment; base64 of 74 bytes (algorithm "ED" for a BLAKE2b-512 prehashed
// message or legacy "Ed" for the raw message, the key id, the 64-byte
// signature); "trusted comment: <text>"; base64 of the 64-byte global
// signature over the signature bytes followed by the trusted comment text.
// Verification checks the key id, the signature and the global signature.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "shell/updater/update_error.h"

namespace velmora::shell::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED"; false for the legacy "Ed"
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The public key setting (base64 of the key file).
std::expected<PublicKey, UpdateError> decode_public_key(std::string_view setting);

// A signature file's text.
std::expected<Signature, UpdateError> decode_signature(std::string_view text);

// Succeeds only when `message` is signed by `key`, trusted comment included.
std::expected<void, UpdateError> verify(const PublicKey& key, const Signature& signature,
                                        std::string_view message);

}  // namespace velmora::shell::updater
