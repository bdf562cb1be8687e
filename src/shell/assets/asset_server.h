// Serving the embedded page: from a request path to the asset's bytes and
// media type.
//
// A path becomes a key by decoding its percent escapes and keeping a leading
// "/"; "" and "/" mean "/index.html". A key that is not in the table is
// answered from the first that is among key + ".html", key + "/index.html",
// and finally "/index.html". Bytes are decompressed when served (no decoded
// copy is kept). No header is added to what is served: no content-security
// policy either.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "shell/assets/asset_table.h"

namespace velmora::shell {

struct AssetError {
  std::string cause;
  std::string text() const { return "ressource de la page illisible: " + cause; }
};

struct ServedAsset {
  std::string key;         // the key that answered
  std::string media_type;  // e.g. "text/html"
  std::string bytes;       // decoded
};

// "/assets/logo%2Epng" -> "/assets/logo.png"; "" and "/" -> "/index.html".
// Invalid escapes are kept as written.
std::string asset_key(std::string_view request_path);

// The entry that answers `key`, following the fallbacks; null only when the
// table holds none of them.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view key);

// The media type of a file: PNG by content, everything else by extension
// ("application/octet-stream" when unknown).
std::string media_type(std::string_view key, std::string_view bytes);

std::expected<std::string, AssetError> decode_asset(const EmbeddedAsset& asset);

// The whole lookup for one request.
std::expected<ServedAsset, AssetError> serve_asset(std::span<const EmbeddedAsset> table,
                                                   std::string_view request_path);

}  // namespace velmora::shell
