/*
 * Computes digests with OpenSSL's EVP interface, either in one call over bytes in memory or piece
 * by piece through a Hasher. Both ways pick the algorithm through the same switch and share one
 * hex conversion, so their texts compare directly. File digests feed a Hasher from a read loop and
 * finish it at end of file.
 */
#include "platform/crypto/digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "platform/fs/fd.h"
#include "platform/text/ascii.h"

namespace velmora::crypto {
namespace {

const EVP_MD* method(Algorithm algorithm) {
  switch (algorithm) {
    case Algorithm::md5:
      return EVP_md5();
    case Algorithm::sha1:
      return EVP_sha1();
    case Algorithm::sha256:
      return EVP_sha256();
    case Algorithm::sha512:
      return EVP_sha512();
  }
  // Reached only by a value outside the enumerators.
  return EVP_sha256();
}

}  // namespace

std::string to_hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, because a negative char shifted right would index before the table. 0xa7 gives "a"
  // then "7".
  for (unsigned char byte : bytes) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0f]);
  }
  return out;
}

// Owns the OpenSSL context. When the Hasher constructor throws, impl_ is already built, so this
// destructor still runs; freeing a null context is allowed.
struct Hasher::Impl {
  EVP_MD_CTX* context = nullptr;
  ~Impl() { EVP_MD_CTX_free(context); }
};

Hasher::Hasher(Algorithm algorithm) : impl_(std::make_unique<Impl>()) {
  impl_->context = EVP_MD_CTX_new();
  // Only an exhausted allocator makes these fail.
  if (impl_->context == nullptr || EVP_DigestInit_ex(impl_->context, method(algorithm), nullptr) != 1)
    throw std::runtime_error("digest unavailable");
}

// Defaulted here rather than in the header because unique_ptr needs the complete Impl to delete
// it. A moved-from Hasher has no Impl and may only be destroyed or assigned to.
Hasher::~Hasher() = default;
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;

void Hasher::update(std::string_view bytes) { EVP_DigestUpdate(impl_->context, bytes.data(), bytes.size()); }

// Finalising ends the context and nothing here starts it again, so no update may follow. OpenSSL
// sets the size: 20 bytes for SHA-1, hence 40 hex digits.
std::string Hasher::finish_hex() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(impl_->context, out, &size);
  return to_hex(std::string_view(reinterpret_cast<const char*>(out), size));
}

std::string digest(Algorithm algorithm, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out, &size, method(algorithm), nullptr) != 1)
    throw std::runtime_error("digest unavailable");
  // Built with an explicit length, since raw digest bytes may contain NUL.
  return std::string(reinterpret_cast<const char*>(out), size);
}

std::string sha1_hex(std::string_view bytes) { return to_hex(digest(Algorithm::sha1, bytes)); }
std::string sha256_hex(std::string_view bytes) { return to_hex(digest(Algorithm::sha256, bytes)); }

std::string_view algorithm_name(Algorithm algorithm) {
  switch (algorithm) {
    case Algorithm::md5:
      return "MD5";
    case Algorithm::sha1:
      return "SHA-1";
    case Algorithm::sha256:
      return "SHA-256";
    case Algorithm::sha512:
      return "SHA-512";
  }
  return "?";
}

bool same_hex(std::string_view a, std::string_view b) { return text::equal_ignoring_ascii_case(a, b); }

std::expected<std::string, std::error_code> file_sha1_hex(const std::filesystem::path& path) {
  return file_digest_hex(Algorithm::sha1, path);
}

std::expected<std::string, std::error_code> file_digest_hex(Algorithm algorithm,
                                                            const std::filesystem::path& path) {
  fs::Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::unexpected(fs::last_error());
  // A context that cannot be set up throws from here; only open and read failures come back as
  // error codes.
  Hasher hasher(algorithm);
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    // End of file. An empty file arrives here at once and gives the digest of no bytes.
    if (count == 0) return hasher.finish_hex();
    if (count < 0) {
      // A signal interrupted the read before it delivered data, so the same read is tried again.
      if (errno == EINTR) continue;
      return std::unexpected(fs::last_error());
    }
    hasher.update(std::string_view(buffer, static_cast<std::size_t>(count)));
  }
}

}  // namespace velmora::crypto
