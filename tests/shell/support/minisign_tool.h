// Keys and signatures made with Debian's minisign, for the updater tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::test {

class MinisignKey {
 public:
  // A fresh key pair without password in `folder`.
  explicit MinisignKey(std::filesystem::path folder);

  // The updater's public key setting: base64 of the key file.
  std::string public_key_setting() const;

  // The signature file's text for `bytes`; prehashed unless `legacy`.
  std::string sign(std::string_view bytes, bool legacy = false,
                   const std::string& trusted_comment = "velmora test release") const;

 private:
  std::filesystem::path folder_;
};

}  // namespace velmora::test
