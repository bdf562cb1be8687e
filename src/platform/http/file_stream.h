// One body streamed into a file whatever the answer's status: a modpack
// archive is read as whatever came, so that an error page fails as an invalid
// archive rather than as a status. (Files that are kept only on a 2xx answer
// with the right digest go through the transfer pool instead.)
//
// The file is made for its owner alone (0600), or emptied, and never reached
// through a link; its parent folder must exist. The body stops at the first
// byte past the size the service announced, "taille inattendue pour URL
// (attendue X octets, reçue Y)", or past `max_size` whatever was announced,
// "response body too large (over N bytes) for url (URL)". A body shorter than
// announced is left to whoever reads the file (a cut archive does not open).
// On failure the file stays for its owner to remove (a fs::ScratchFile).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "platform/http/client.h"
#include "platform/http/transfer_pool.h"

namespace velmora::http {

struct StreamedFile {
  std::filesystem::path target;
  std::optional<std::uint64_t> size = {};  // announced by the service, when it does
  std::uint64_t max_size = max_file_bytes;
};

// Sends `request` on `client` and writes its body into `file.target`; the
// answer's head on success. Failures are on the network side (the HTTP
// layer's texts, the two above) or the disk side (the system's message).
std::expected<Response, DownloadError> stream_to_file(Client& client, const Request& request,
                                                      const StreamedFile& file);

}  // namespace velmora::http
