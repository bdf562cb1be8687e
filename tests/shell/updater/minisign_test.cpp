// Verification against signatures made by the real minisign tool.
#include "shell/updater/minisign.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/crypto/digest.h"
#include "support/minisign_tool.h"
#include "support/temp_dir.h"

namespace velmora::shell::updater {
namespace {

// Two key pairs shared by the tests of this suite, because making one means running an external
// program. The signer is the key that verification expects; the stranger is an equally valid key
// that must not be accepted.
class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<test::TempDir>();
    signer_ = std::make_unique<test::MinisignKey>(folder_->path() / "signer");
    stranger_ = std::make_unique<test::MinisignKey>(folder_->path() / "stranger");
  }
  // The keys go first, then the folder that holds their files.
  static void TearDownTestSuite() {
    signer_.reset();
    stranger_.reset();
    folder_.reset();
  }

  // Dereferences without a check, so it relies on the signer's setting being decodable;
  // PublicKeySettingMustBeAMinisignKeyFile asserts that on its own.
  static PublicKey key() { return *decode_public_key(signer_->public_key_setting()); }

  static std::unique_ptr<test::TempDir> folder_;
  static std::unique_ptr<test::MinisignKey> signer_;
  static std::unique_ptr<test::MinisignKey> stranger_;
};

std::unique_ptr<test::TempDir> Minisign::folder_;
std::unique_ptr<test::MinisignKey> Minisign::signer_;
std::unique_ptr<test::MinisignKey> Minisign::stranger_;

// The literal is split after \x7f because E is a hex digit and would be read as part of the
// escape. One byte plus 24 makes the length 25, and with the padding the package has 5025 bytes.
const std::string package = std::string(
                                "\x7f"
                                "ELF fake launcher build\n",
                                25) +
                            std::string(5000, 'x');

TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesOfTheSigner) {
  for (bool legacy : {false, true}) {
    auto signature = decode_signature(signer_->sign(package, legacy));
    ASSERT_TRUE(signature) << signature.error().text();
    // The two formats are told apart by the signature itself, and verify must accept both without
    // being told which one it gets.
    EXPECT_EQ(signature->prehashed, !legacy);
    EXPECT_EQ(signature->trusted_comment, "velmora test release");
    EXPECT_TRUE(verify(key(), *signature, package)) << (legacy ? "legacy" : "prehashed");
  }
}

TEST_F(Minisign, RefusesEveryAlteredPiece) {
  for (bool legacy : {false, true}) {
    auto signature = *decode_signature(signer_->sign(package, legacy));

    std::string altered_package = package;
    // Flips one bit: byte 10 is the "l" of "launcher" and becomes "m".
    altered_package[10] ^= 0x01;
    auto result = verify(key(), signature, altered_package);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::bad_signature);

    // The signature over the package still matches here. The trusted comment is covered by a
    // second, global signature, and so its failure has a kind of its own.
    auto altered_comment = signature;
    altered_comment.trusted_comment = "velmora test release (modifié)";
    result = verify(key(), altered_comment, package);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::bad_trusted_comment);

    // A sound signature over the right bytes, but its key id differs from that of the public key,
    // which is reported as wrong_key and not as bad_signature.
    auto foreign = *decode_signature(stranger_->sign(package, legacy));
    result = verify(key(), foreign, package);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::wrong_key);

    // The stranger's signature relabelled with the signer's key id still fails.
    foreign.key_id = signature.key_id;
    result = verify(key(), foreign, package);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::bad_signature);
  }
}

TEST_F(Minisign, PublicKeySettingMustBeAMinisignKeyFile) {
  const std::string setting = signer_->public_key_setting();
  ASSERT_TRUE(decode_public_key(setting));
  // The tool writes the key id into its comment without leading zeros, so only the key line
  // has a fixed length: 42 bytes in base64.
  const auto file = crypto::base64_decode(setting);
  ASSERT_TRUE(file);
  const std::string key_line = file->substr(file->find('\n') + 1);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key. Base64 turns them into 56 characters,
  // and the newline makes 57.
  EXPECT_EQ(key_line.size(), 57u) << key_line;
  // In turn: no base64 at all, a file with a single line, the genuine key line without the comment
  // line before it, and a key line that decodes to only 3 bytes.
  for (const std::string& bad :
       {std::string("not base64!"), crypto::base64_encode("one line only\n"), crypto::base64_encode(key_line),
        crypto::base64_encode("untrusted comment: x\nAAAA\n")}) {
    auto key = decode_public_key(bad);
    ASSERT_FALSE(key) << bad;
    EXPECT_EQ(key.error().kind, UpdateError::Kind::public_key);
  }
}

TEST_F(Minisign, SignatureFileMustHaveItsFourLines) {
  const std::string good = signer_->sign(package);
  const auto first_end = good.find('\n');
  // For the third case, rfind starts before the final newline and so finds the one that ends line
  // three; + 1 keeps it, leaving three whole lines. "RUQ=" is valid base64 but holds only 2 bytes,
  // too few for a signature.
  const std::string cases[] = {
      "",
      good.substr(first_end + 1),                             // no untrusted comment
      good.substr(0, good.rfind('\n', good.size() - 2) + 1),  // no global signature
      "untrusted comment: x\nnot base64\ntrusted comment: y\nAAAA\n",
      "untrusted comment: x\nRUQ=\ntrusted comment: y\nAAAA\n",
  };
  for (const std::string& text : cases) {
    auto signature = decode_signature(text);
    ASSERT_FALSE(signature) << text;
    EXPECT_EQ(signature.error().kind, UpdateError::Kind::signature_format);
  }
}

}  // namespace
}  // namespace velmora::shell::updater
