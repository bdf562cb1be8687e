/*
 * Checks digests, their hexadecimal form, base64 and random bytes, with known vectors as the fixed
 * points. The same input takes several routes (digest, a Hasher fed in pieces, the one-call
 * helpers, a file) and the results have to agree. The moved hasher and the file are compared with
 * sha1_hex, which the known vectors check first.
 */
#include "platform/crypto/digest.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace velmora::crypto {
namespace {

TEST(Digest, KnownVectors) {
  const struct {
    Algorithm algorithm;
    std::string input;
    std::string hex;
  } cases[] = {
      {Algorithm::md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {Algorithm::md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {Algorithm::sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {Algorithm::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {Algorithm::sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {Algorithm::sha512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_hex(digest(c.algorithm, c.input)), c.hex) << c.input;
    // One byte per update must give the same digest as the whole input at once. For the empty
    // input the loop makes no update, so finish_hex must also work on a fresh hasher.
    Hasher hasher(c.algorithm);
    for (char byte : c.input) hasher.update(std::string_view(&byte, 1));
    EXPECT_EQ(hasher.finish_hex(), c.hex) << c.input;
  }
  EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The length 4 is needed because the first byte is NUL, where a plain literal would end. Bytes 00
// and 0f must keep their leading zero.
TEST(Digest, HexIsLowerCaseOfEveryByte) { EXPECT_EQ(to_hex(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff"); }

TEST(Hasher, MovedHasherKeepsItsState) {
  Hasher first(Algorithm::sha1);
  first.update("ab");
  Hasher moved(std::move(first));
  moved.update("c");
  EXPECT_EQ(moved.finish_hex(), sha1_hex("abc"));
}

TEST(FileSha1, ReadsPastOneBuffer) {
  test::TempDir dir;
  std::string content;
  // Since 7 is odd, i * 7 runs through all 256 byte values before repeating, NUL and line ends
  // included.
  for (int i = 0; i < 300000; ++i) content.push_back(static_cast<char>(i * 7));
  test::write_text(dir / "big.jar", content);
  EXPECT_EQ(file_sha1_hex(dir / "big.jar").value(), sha1_hex(content));
  auto missing = file_sha1_hex(dir / "missing.jar");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().value(), ENOENT);
}

TEST(Base64, StandardVectorsBothWays) {
  // Lengths 0 to 6 meet both paddings and none. The bytes fb ff split into the six-bit values 62,
  // 63 and 60, which gives "+/8=" and so covers the two signs that are neither letters nor digits.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [plain, text] : cases) {
    EXPECT_EQ(base64_encode(plain), text);
    EXPECT_EQ(base64_decode(text).value(), plain) << text;
  }
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte.push_back(static_cast<char>(i));
  EXPECT_EQ(base64_decode(base64_encode(every_byte)).value(), every_byte);
}

TEST(Base64, DecodeRefusesMalformedText) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL in "Zm9\0"s, making four characters of which only the last is
  // wrong; without it the text would be just "Zm9".
  const std::string cases[] = {"Zg",   "Zg=",      "Z===",  "====",     "Zm9v\n", " Zm9v",  "Zm 9v",
                               "Zm=v", "Zm9v-_==", "Zm9v=", "Zg==Zg==", "Zm9\0"s, "Zm9\xe4"};
  for (const auto& text : cases) {
    auto decoded = base64_decode(text);
    EXPECT_FALSE(decoded) << text;
    if (!decoded) {
      EXPECT_FALSE(decoded.error().empty());
    }
  }
}

TEST(RandomBytes, SizeAndFreshness) {
  EXPECT_EQ(random_bytes(0), "");
  const std::string a = random_bytes(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, random_bytes(32));
}

}  // namespace
}  // namespace velmora::crypto
