// The updater's failures, each with the French text the update dialog shows.
#pragma once

#include <string>

namespace velmora::shell::updater {

struct UpdateError {
  enum class Kind {
    network,           // the manifest or the package could not be fetched
    manifest,          // "latest.json" is not a release manifest
    version,           // a version that is not x.y.z
    public_key,        // the configured public key cannot be read
    no_signature,      // the release gives no signature for this platform
    signature_format,  // the signature text cannot be read
    wrong_key,         // signed by another key than the configured one
    bad_signature,     // the package does not match its signature
    bad_trusted_comment,
    disk,  // the executable could not be replaced
  };
  Kind kind;
  std::string cause;  // the underlying text, where there is one

  std::string text() const;
};

}  // namespace velmora::shell::updater
