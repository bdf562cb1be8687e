// The launcher's own update, run by the shell at start:
//
// 1. No public key configured: nothing happens (the default until a release
//    key exists). An unreadable key: nothing happens either.
// 2. Fetch "latest.json"; keep quiet when it cannot be had or read, or when it
//    offers no version newer than this one for this platform.
// 3. Ask the user through the dialog; on no, stop.
// 4. Download the package, check its minisign signature against the key, and
//    only then replace the executable atomically. Any failure leaves the
//    installed program untouched and is told through the dialog, as is the
//    success.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services/services.h"
#include "shell/updater/update_error.h"

namespace velmora::shell::updater {

struct UpdaterConfig {
  std::string manifest_url;
  std::string public_key;  // the setting: base64 of the minisign key file; empty = no check
  std::string current_version;
  std::string platform;
  std::filesystem::path executable;  // the file an update replaces
};

// This build's configuration: endpoint and key from `services`, version
// "0.1.1", platform "linux-x86_64".
UpdaterConfig updater_config(const services::Services& services, std::filesystem::path executable);

struct UpdateOffer {
  std::string version;
  std::string notes;
  std::string url;
  std::optional<std::string> signature;
};

// Where the updater talks to the user; the shell's is a GTK dialog, tests
// answer from a script.
class UpdateDialog {
 public:
  virtual ~UpdateDialog() = default;
  // True when the user wants `offer` installed now.
  virtual bool confirm(const UpdateOffer& offer) = 0;
  // The outcome of an accepted install (success or failure).
  virtual void inform(const std::string& text) = 0;
};

// None when there is nothing newer for this platform.
std::expected<std::optional<UpdateOffer>, UpdateError> check_for_update(const UpdaterConfig& config);

// Downloads, verifies and installs `offer`.
std::expected<void, UpdateError> install_update(const UpdaterConfig& config, const UpdateOffer& offer);

enum class UpdateOutcome { off, no_update, declined, installed, failed };

// The whole flow of the header comment.
UpdateOutcome run_updater(const UpdaterConfig& config, UpdateDialog& dialog);

// The dialog's texts.
std::string offer_text(const UpdaterConfig& config, const UpdateOffer& offer);
std::string installed_text(const UpdateOffer& offer);
std::string failure_text(const UpdateError& error);

}  // namespace velmora::shell::updater
