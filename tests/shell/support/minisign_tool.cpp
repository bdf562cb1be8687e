/*
 * Runs the minisign program to make real key pairs and signatures. The constructor creates the
 * pair in its folder, and the other methods read those files, so the folder must outlive the
 * object's use. A non-zero exit becomes an exception.
 */
#include "minisign_tool.h"

#include <atomic>
#include <stdexcept>

#include "platform/crypto/digest.h"
#include "program.h"
#include "support/temp_dir.h"

namespace velmora::test {

MinisignKey::MinisignKey(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
  auto result = run_program({"minisign", "-G", "-W", "-f", "-p", (folder_ / "key.pub").string(), "-s",
                             (folder_ / "key.sec").string()});
  if (result.exit_code != 0) throw std::runtime_error("minisign -G failed: " + result.err);
}

std::string MinisignKey::public_key_setting() const {
  return crypto::base64_encode(read_text(folder_ / "key.pub"));
}

std::string MinisignKey::sign(std::string_view bytes, bool legacy, const std::string& trusted_comment) const {
  // Shared by all instances, so two signatures never use the same message file name within one
  // process.
  static std::atomic<int> counter{0};
  const auto message = folder_ / ("message-" + std::to_string(counter++));
  write_text(message, bytes);
  std::vector<std::string> argv{"minisign",       "-S", "-s",           (folder_ / "key.sec").string(), "-m",
                                message.string(), "-t", trusted_comment};
  // Position 2 is just after "-S", before the "-s" and its path.
  if (legacy) argv.insert(argv.begin() + 2, "-l");
  auto result = run_program(argv);
  if (result.exit_code != 0) throw std::runtime_error("minisign -S failed: " + result.err);
  return read_text(message.string() + ".minisig");
}

}  // namespace velmora::test
