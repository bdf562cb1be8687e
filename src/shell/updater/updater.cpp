/*
 * Carries a self-update from the version check to the replaced executable. run_updater tests the
 * public key, lets check_for_update compare versions, asks the dialog, then calls install_update
 * to download, verify and replace. Failures travel as std::expected values up to run_updater,
 * which turns them into an UpdateOutcome. The offer keeps the package address and signature from
 * the check, so the install does not fetch the manifest again.
 */
#include "shell/updater/updater.h"

#include <exception>
#include <utility>

#include "platform/crypto/digest.h"
#include "platform/http/client.h"
#include "shell/config.h"
#include "shell/updater/minisign.h"
#include "shell/updater/release_manifest.h"
#include "shell/updater/replace_executable.h"
#include "shell/updater/version.h"

namespace velmora::shell::updater {

namespace {

UpdateError network_error(const http::Error& error) { return {UpdateError::Kind::network, error.text()}; }

// The release manifest is a small document; the package is the whole
// program, far past the bound of documents.
constexpr std::size_t package_limit = 512u * 1024 * 1024;

// The default limit is the HTTP layer's own and serves the manifest; the package needs
// package_limit. A failed transfer and a refused status both become the network kind, so an error
// page is not taken for content.
std::expected<std::string, UpdateError> fetch(const std::string& url,
                                              std::size_t limit = http::Limits{}.max_body) {
  http::ClientOptions options;
  options.limits.max_body = limit;
  http::Client client(options);
  auto response = client.get(url);
  if (!response) return std::unexpected(network_error(response.error()));
  if (auto status = http::check_status(*response)) return std::unexpected(network_error(*status));
  return std::move(response->body);
}

std::expected<Version, UpdateError> version_of(const std::string& text) {
  auto version = parse_version(text);
  if (!version) return std::unexpected(UpdateError{UpdateError::Kind::version, text});
  return *version;
}

// The signature field holds the signature file in base64.
std::expected<Signature, UpdateError> signature_of(const UpdateOffer& offer) {
  // A missing field and an empty one are the same failure, so an unsigned release stops here,
  // before any download.
  if (!offer.signature || offer.signature->empty())
    return std::unexpected(UpdateError{UpdateError::Kind::no_signature, {}});
  // Takes off the outer base64 only; the signature lines inside the file are base64 again and are
  // left to decode_signature.
  auto file = crypto::base64_decode(*offer.signature);
  if (!file) return std::unexpected(UpdateError{UpdateError::Kind::signature_format, file.error()});
  return decode_signature(*file);
}

}  // namespace

UpdaterConfig updater_config(const services::Services& services, std::filesystem::path executable) {
  return UpdaterConfig{manifest_url(services), services.updater_public_key, std::string(config::version),
                       std::string(config::update_platform), std::move(executable)};
}

std::expected<std::optional<UpdateOffer>, UpdateError> check_for_update(const UpdaterConfig& config) {
  // Parsed before the fetch, so a malformed version of our own fails without touching the network.
  auto current = version_of(config.current_version);
  if (!current) return std::unexpected(current.error());
  auto body = fetch(config.manifest_url);
  if (!body) return std::unexpected(body.error());
  auto manifest = read_manifest(*body);
  if (!manifest) return std::unexpected(manifest.error());
  auto offered = version_of(manifest->version);
  if (!offered) return std::unexpected(offered.error());
  // Only a strictly newer version is offered. With 0.1.1 installed, 0.1.2 goes on, while 0.1.1,
  // 0.1.1+5 and 0.1.1-beta give an empty optional, which is a success without an offer.
  if (!(*offered > *current)) return std::optional<UpdateOffer>{};
  auto platform = manifest->platforms.find(config.platform);
  if (platform == manifest->platforms.end()) return std::optional<UpdateOffer>{};
  // A missing signature is passed on as it is; install_update reports it once the user has
  // accepted.
  return std::optional<UpdateOffer>{UpdateOffer{manifest->version, manifest->notes.value_or(""),
                                                platform->second.url, platform->second.signature}};
}

std::expected<void, UpdateError> install_update(const UpdaterConfig& config, const UpdateOffer& offer) {
  // The key and the signature are decoded first because they cost nothing compared with a package
  // of up to 512 MiB.
  auto key = decode_public_key(config.public_key);
  if (!key) return std::unexpected(key.error());
  auto signature = signature_of(offer);
  if (!signature) return std::unexpected(signature.error());
  // A package signed by another key is not even downloaded.
  if (signature->key_id != key->key_id) return std::unexpected(UpdateError{UpdateError::Kind::wrong_key, {}});
  auto package = fetch(offer.url, package_limit);
  if (!package) return std::unexpected(package.error());
  if (auto verified = verify(*key, *signature, *package); !verified) return std::unexpected(verified.error());
  // The bytes written are the same string that verify accepted, with no second read in between.
  // This must stay the last step.
  return replace_executable(config.executable, *package);
}

UpdateOutcome run_updater(const UpdaterConfig& config, UpdateDialog& dialog) {
  try {
    // install_update decodes the key again; testing it here ends the run before any request or
    // question when the key cannot be read.
    if (config.public_key.empty() || !decode_public_key(config.public_key)) return UpdateOutcome::off;
    auto offer = check_for_update(config);
    // A failed check stays quiet: the launcher works on without a network.
    if (!offer || !offer->has_value()) return UpdateOutcome::no_update;
    if (!dialog.confirm(**offer)) return UpdateOutcome::declined;
    // From here on the user has said yes, so a failure is shown, unlike one in the check. An
    // exception still ends as failed without a message.
    if (auto installed = install_update(config, **offer); !installed) {
      dialog.inform(failure_text(installed.error()));
      return UpdateOutcome::failed;
    }
    dialog.inform(installed_text(**offer));
    return UpdateOutcome::installed;
  } catch (const std::exception&) {
    // The update runs on a thread of its own; nothing may escape it.
    return UpdateOutcome::failed;
  }
}

std::string offer_text(const UpdaterConfig& config, const UpdateOffer& offer) {
  std::string text = "La version " + offer.version +
                     " de Velmora Launcher est disponible (version installée : " + config.current_version +
                     ").";
  // Empty notes are left out, so the text does not get an extra blank paragraph.
  if (!offer.notes.empty()) text += "\n\n" + offer.notes;
  return text + "\n\nVoulez-vous l'installer maintenant ?";
}

std::string installed_text(const UpdateOffer& offer) {
  return "La version " + offer.version +
         " de Velmora Launcher est installée. Elle sera utilisée au prochain démarrage.";
}

std::string failure_text(const UpdateError& error) {
  return "La mise à jour n'a pas pu être installée : " + error.text() +
         ". Le programme installé n'a pas été modifié.";
}

}  // namespace velmora::shell::updater
