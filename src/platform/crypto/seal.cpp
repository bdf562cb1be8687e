/*
 * Seals short texts with AES-256-GCM under a key held in a file, and opens them again. Sealing
 * obtains or creates the key, encrypts under a fresh nonce, then adds the prefix and base64;
 * unsealing undoes these steps in reverse and only reads the key. Failures to get the key, decode
 * or authenticate come back as an empty optional. The key is read anew for each operation, so a
 * Sealer holds nothing but the path.
 */
#include "platform/crypto/seal.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

#include "platform/crypto/digest.h"
#include "platform/crypto/key_file.h"

namespace velmora::crypto {
namespace {

// Twelve bytes is GCM's default nonce length in OpenSSL, so no call sets it; another size here
// would need one.
constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext new_context() { return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}
unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// nonce | ciphertext | tag
std::optional<std::string> encrypt(const SealKey& key, std::string_view plain) {
  std::string nonce;
  try {
    // Drawn anew for each call: repeating a nonce under one key breaks GCM's secrecy and its
    // authentication.
    nonce = random_bytes(nonce_size);
  } catch (...) {
    return std::nullopt;
  }
  CipherContext context = new_context();
  // GCM ciphertext is as long as its plain text, so 5 bytes give 12 + 5 + 16 = 33. OpenSSL then
  // writes the last two parts in place.
  std::string out = nonce + std::string(plain.size(), '\0') + std::string(tag_size, '\0');
  int length = 0;
  int final_length = 0;
  // The chain stops at the first failure, a null context included. The tag exists only after the
  // final step, so it is fetched last.
  const bool ok =
      context &&
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), bytes_of(nonce)) == 1 &&
      EVP_EncryptUpdate(context.get(), bytes_of(out) + nonce_size, &length, bytes_of(plain),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(context.get(), bytes_of(out) + nonce_size + length, &final_length) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tag_size,
                          bytes_of(out) + nonce_size + plain.size()) == 1;
  if (!ok) return std::nullopt;
  return out;
}

std::optional<std::string> decrypt(const SealKey& key, std::string_view sealed) {
  // Under 28 bytes the subtraction below would wrap around. Exactly 28 is an empty ciphertext with
  // its nonce and tag.
  if (sealed.size() < nonce_size + tag_size) return std::nullopt;
  const std::string_view nonce = sealed.substr(0, nonce_size);
  const std::string_view cipher = sealed.substr(nonce_size, sealed.size() - nonce_size - tag_size);
  // Copied because the OpenSSL control call takes a non-const pointer.
  std::string tag(sealed.substr(sealed.size() - tag_size));
  CipherContext context = new_context();
  std::string plain(cipher.size(), '\0');
  int length = 0;
  int final_length = 0;
  // The tag must be set before the final step, which checks it. Until that succeeds the decrypted
  // bytes are unverified, so they are dropped on failure.
  const bool ok =
      context &&
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), bytes_of(nonce)) == 1 &&
      EVP_DecryptUpdate(context.get(), bytes_of(plain), &length, bytes_of(cipher),
                        static_cast<int>(cipher.size())) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tag_size, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(context.get(), bytes_of(plain) + length, &final_length) == 1;
  if (!ok) return std::nullopt;
  return plain;
}

// Builds the key path under the folder a variable names: HOME=/home/u with ".local/share" gives
// /home/u/.local/share/velmora-launcher/seal.key. An empty path means the variable is of no use.
std::filesystem::path from_environment(const char* name, const char* below) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return {};
  std::filesystem::path folder(value);
  // Relative XDG folders are to be ignored.
  if (!folder.is_absolute()) return {};
  return folder / below / "velmora-launcher" / "seal.key";
}

}  // namespace

Sealer::Sealer(std::filesystem::path key_file) : key_file_(std::move(key_file)) {}

std::filesystem::path Sealer::default_key_file() {
  if (auto from_xdg = from_environment("XDG_DATA_HOME", ""); !from_xdg.empty()) return from_xdg;
  return from_environment("HOME", ".local/share");
}

std::optional<std::string> Sealer::seal(std::string_view plain) const {
  // Answered before the key is touched, so an empty value creates no key file. It carries no
  // prefix, and unseal hands it back unchanged.
  if (plain.empty()) return std::string();
  const auto key = read_or_create_key(key_file_);
  if (!key) return std::nullopt;
  auto sealed = encrypt(*key, plain);
  if (!sealed) return std::nullopt;
  return std::string(sealed_prefix) + base64_encode(*sealed);
}

std::optional<std::string> Sealer::unseal(std::string_view stored) const {
  if (!stored.starts_with(sealed_prefix)) return std::string(stored);
  auto sealed = base64_decode(stored.substr(sealed_prefix.size()));
  if (!sealed) return std::nullopt;
  // Opening never makes a key: without the file nothing sealed can be read.
  const auto key = read_key(key_file_);
  if (!key) return std::nullopt;
  // A key other than the sealing one shows up here as a tag mismatch.
  return decrypt(*key, *sealed);
}

}  // namespace velmora::crypto
