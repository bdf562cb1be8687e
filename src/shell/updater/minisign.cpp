/*
 * Checks minisign signatures made with Ed25519 keys, using OpenSSL. The two decoders turn text
 * into fixed-size fields and report their failures under separate kinds, one for the key and one
 * for the signature. verify then takes both results: it compares the key ids, checks the signature
 * of the message, and last the one that covers the trusted comment, so success means that all
 * three steps passed.
 */
#include "shell/updater/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/crypto/digest.h"

namespace velmora::shell::updater {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
// The final space belongs to the prefix: what follows it enters the signed bytes exactly as
// written, so one character more or less would make the check fail.
constexpr std::string_view trusted_prefix = "trusted comment: ";

UpdateError key_error(std::string cause) { return {UpdateError::Kind::public_key, std::move(cause)}; }
UpdateError format_error(std::string cause) {
  return {UpdateError::Kind::signature_format, std::move(cause)};
}

// Lines without their "\n" (and a "\r" before it); a final empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The lines are views into `text`, which must outlive them; both decoders keep their text in
  // place while they use the lines.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Reads exactly N bytes without looking at the length of `from`, so callers check the decoded size
// first.
template <std::size_t N>
void copy_bytes(std::string_view from, std::array<std::uint8_t, N>& to) {
  std::copy_n(reinterpret_cast<const std::uint8_t*>(from.data()), N, to.begin());
}

// These deleters let unique_ptr release the OpenSSL objects on every return path of
// ed25519_verify.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// `signature` must point to 64 bytes, the fixed length of an Ed25519 signature.
bool ed25519_verify(const std::array<std::uint8_t, 32>& key, const std::uint8_t* signature,
                    std::string_view message) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
  if (!pkey || !context) return false;
  // Ed25519 does its own hashing, so no digest is named here, and OpenSSL offers it only as a
  // one-shot call over the whole message. Both calls are compared with 1 because failures may be 0
  // or negative.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), signature, 64,
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// An empty result means that hashing failed, since a real digest has 64 bytes; verify relies on
// that.
std::string blake2b512(std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(message.data(), message.size(), digest, &length, EVP_blake2b512(), nullptr) != 1) return {};
  return std::string(reinterpret_cast<char*>(digest), length);
}

}  // namespace

// The setting is the base64 of a whole key file, hence two decodings: the first gives the two
// lines, the second gives the key from line two.
std::expected<PublicKey, UpdateError> decode_public_key(std::string_view setting) {
  auto file = crypto::base64_decode(setting);
  if (!file) return std::unexpected(key_error(file.error()));
  const auto lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix))
    return std::unexpected(key_error("deux lignes attendues"));
  auto bytes = crypto::base64_decode(lines[1]);
  if (!bytes) return std::unexpected(key_error(bytes.error()));
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, which gives the offsets
  // 2 and 10 below.
  if (bytes->size() != 42 || !bytes->starts_with("Ed"))
    return std::unexpected(key_error("clé Ed25519 attendue"));
  PublicKey key;
  copy_bytes(std::string_view(*bytes).substr(2, 8), key.key_id);
  copy_bytes(std::string_view(*bytes).substr(10, 32), key.key);
  return key;
}

// Takes the four lines themselves, without the outer base64 layer that decode_public_key removes.
std::expected<Signature, UpdateError> decode_signature(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
    return std::unexpected(format_error("quatre lignes attendues"));
  auto bytes = crypto::base64_decode(lines[1]);
  if (!bytes) return std::unexpected(format_error(bytes.error()));
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
  if (bytes->size() != 74) return std::unexpected(format_error("taille de signature inattendue"));
  Signature signature;
  const std::string_view algorithm = std::string_view(*bytes).substr(0, 2);
  // Only the case of the second letter differs: "ED" signs the BLAKE2b-512 digest of the message,
  // "Ed" the message itself.
  if (algorithm == "ED")
    signature.prehashed = true;
  else if (algorithm == "Ed")
    signature.prehashed = false;
  else
    return std::unexpected(format_error("algorithme inconnu"));
  copy_bytes(std::string_view(*bytes).substr(2, 8), signature.key_id);
  copy_bytes(std::string_view(*bytes).substr(10, 64), signature.signature);
  signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  auto global = crypto::base64_decode(lines[3]);
  if (!global) return std::unexpected(format_error(global.error()));
  if (global->size() != 64) return std::unexpected(format_error("taille de signature globale inattendue"));
  copy_bytes(std::string_view(*global), signature.global_signature);
  return signature;
}

std::expected<void, UpdateError> verify(const PublicKey& key, const Signature& signature,
                                        std::string_view message) {
  // The id only tells a signature by another key from a bad one; the proof lies in the checks
  // below.
  if (signature.key_id != key.key_id) return std::unexpected(UpdateError{UpdateError::Kind::wrong_key, {}});
  const std::string prehashed = signature.prehashed ? blake2b512(message) : std::string();
  // Without this test a failed hash would be checked as an empty message.
  if (signature.prehashed && prehashed.empty())
    return std::unexpected(UpdateError{UpdateError::Kind::bad_signature, {}});
  if (!ed25519_verify(key.key, signature.signature.data(), signature.prehashed ? prehashed : message))
    return std::unexpected(UpdateError{UpdateError::Kind::bad_signature, {}});
  // The trusted comment is signed together with the signature itself.
  std::string global(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  // The comment follows the 64 raw signature bytes directly, without its prefix or a separator,
  // which ties it to this one signature.
  global += signature.trusted_comment;
  if (!ed25519_verify(key.key, signature.global_signature.data(), global))
    return std::unexpected(UpdateError{UpdateError::Kind::bad_trusted_comment, {}});
  return {};
}

}  // namespace velmora::shell::updater
