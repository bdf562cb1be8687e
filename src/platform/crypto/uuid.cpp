/*
 * Makes version 4 UUIDs from random bytes and version 3 UUIDs from an MD5 digest. Both pass 16 raw
 * bytes through the same bit stamping and hyphenation, so they differ only in where the bytes come
 * from.
 */
#include "platform/crypto/uuid.h"

#include "platform/crypto/digest.h"

namespace velmora::crypto {
namespace {

// The ISO OID name space of RFC 4122 appendix C, 6ba7b812-9dad-11d1-80b4-00c04fd430c8.
constexpr unsigned char oid_namespace[16] = {0x6b, 0xa7, 0xb8, 0x12, 0x9d, 0xad, 0x11, 0xd1,
                                             0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};

// Overwrites the high half of byte 6 and the top two bits of byte 8: with version 4, 0xab becomes
// 0x4b, and 0xff in byte 8 becomes 0xbf.
std::string with_version(std::string bytes, unsigned char version) {
  bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0f) | (version << 4));
  bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3f) | 0x80);
  return bytes;
}

// Needs at least 16 bytes, whose 32 digits are cut 8-4-4-4-12.
std::string text_form(std::string_view bytes) {
  const std::string hex = to_hex(bytes.substr(0, 16));
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

}  // namespace

std::string uuid_v4() { return text_form(with_version(random_bytes(16), 4)); }

std::string uuid_v3(std::string_view name) {
  std::string input(reinterpret_cast<const char*>(oid_namespace), sizeof oid_namespace);
  input.append(name);
  return text_form(with_version(digest(Algorithm::md5, input), 3));
}

}  // namespace velmora::crypto
