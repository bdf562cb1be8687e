// Digests over OpenSSL, and base64.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora::crypto {

enum class Algorithm { md5, sha1, sha256, sha512 };

std::string to_hex(std::string_view bytes);  // lower case

// "MD5", "SHA-1", "SHA-256", "SHA-512".
std::string_view algorithm_name(Algorithm algorithm);

// An expected digest as services write it: hexadecimal in either case.
struct Digest {
  Algorithm algorithm = Algorithm::sha1;
  std::string hex;
};

// Two hexadecimal texts name the same digest: same length, same digits,
// letters compared without regard to case.
bool same_hex(std::string_view a, std::string_view b);

// Raw digest bytes.
std::string digest(Algorithm algorithm, std::string_view bytes);
std::string sha1_hex(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);

// Streaming digest, for bodies written to disk as they arrive.
class Hasher {
 public:
  explicit Hasher(Algorithm algorithm);
  ~Hasher();
  Hasher(Hasher&&) noexcept;
  Hasher& operator=(Hasher&&) noexcept;
  void update(std::string_view bytes);
  std::string finish_hex();  // once

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Digest of a file's content in lower-case hex, read in pieces.
std::expected<std::string, std::error_code> file_digest_hex(Algorithm algorithm,
                                                            const std::filesystem::path& path);
std::expected<std::string, std::error_code> file_sha1_hex(const std::filesystem::path& path);

// Standard alphabet with "=" padding, no line breaks.
std::string base64_encode(std::string_view bytes);
// Refuses (with a French text) anything but whole padded quads of the
// standard alphabet: white space, "-" or "_", a missing "=".
std::expected<std::string, std::string> base64_decode(std::string_view text);

// Random bytes from the system's cryptographic generator; throws
// std::runtime_error only when that generator cannot be used at all.
std::string random_bytes(std::size_t count);

}  // namespace velmora::crypto
