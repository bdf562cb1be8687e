// The page compiled into the program: every file of ui/, Brotli-compressed at
// build time by the asset packer, with the script-hash list of its scripts.
//
// Nothing of the page is read from disk at run time; the table is immutable
// and lives as long as the program.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace velmora::shell {

struct EmbeddedAsset {
  std::string_view key;         // the file's path below ui/ with a leading "/", e.g. "/assets/logo.png"
  std::string_view compressed;  // a Brotli (RFC 7932) stream
  std::size_t decoded_size;     // bytes of the original file
};

struct EmbeddedPage {
  std::span<const EmbeddedAsset> assets;  // sorted by key
  // One source expression per script file: "'sha256-" + base64(SHA-256 of the
  // file) + "'". Carried with the page; no content-security policy is added.
  std::span<const std::string_view> script_hashes;
};

// The table generated from ui/ (regenerated whenever a file of ui/ changes).
const EmbeddedPage& embedded_page();

}  // namespace velmora::shell
