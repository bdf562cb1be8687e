// The updater's failures, each with the French text the update dialog shows.
#pragma once

#include <string>

namespace velmora::shell::updater {

struct UpdateError {
  enum class Kind {
    network,              // the manifest or the package could not be fetched
                          //   "erreur réseau: {cause}"
    manifest,             // "latest.json" is not a release manifest
                          //   "erreur de parsing: {cause}"
    version,              // a version that is not x.y.z
                          //   "version invalide: {cause}"
    public_key,           // the configured public key cannot be read
                          //   "clé publique de mise à jour illisible: {cause}"
    no_signature,         // the release gives no signature for this platform
                          //   "aucune signature n'accompagne la mise à jour"
    signature_format,     // the signature text cannot be read
                          //   "signature de la mise à jour illisible: {cause}"
    wrong_key,            // signed by another key than the configured one
                          //   "la mise à jour est signée par une autre clé que celle du launcher"
    bad_signature,        // the package does not match its signature
                          //   "la signature de la mise à jour est invalide"
    bad_trusted_comment,  // "le commentaire signé de la mise à jour est invalide"
    disk,                 // the executable could not be replaced
                          //   "erreur disque: {cause}"
  };
  Kind kind;
  std::string cause;  // the underlying text, where there is one

  std::string text() const;
};

}  // namespace velmora::shell::updater
