/*
 * Turns a request path into the bytes and media type of an embedded asset. The path is
 * percent-decoded into a key, the key is looked up with fallbacks that end at the index page, and
 * the Brotli data found is unpacked anew for the request. An error comes back when no fallback
 * matches or the data does not unpack to its declared size.
 */
#include "shell/assets/asset_server.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/text/ascii.h"

namespace velmora::shell {

namespace {

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie within the text: "%2E" has size 3 and its last digit at index 2, so it
    // decodes to ".", while a trailing "%2" is copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = text::hex_digit_value(text[i + 1]);
      int low = text::hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

const EmbeddedAsset* exact(std::span<const EmbeddedAsset> table, std::string_view key) {
  auto found =
      std::find_if(table.begin(), table.end(), [key](const EmbeddedAsset& a) { return a.key == key; });
  return found == table.end() ? nullptr : &*found;
}

bool is_png(std::string_view bytes) {
  constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
  return bytes.starts_with(signature);
}

}  // namespace

std::string asset_key(std::string_view request_path) {
  std::string key = percent_decode(request_path);
  if (key.empty() || key == "/") return "/index.html";
  if (key.front() != '/') key.insert(key.begin(), '/');
  return key;
}

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view key) {
  if (const auto* found = exact(table, key)) return found;
  std::string base(key);
  if (const auto* found = exact(table, base + ".html")) return found;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // "/docs/" is tried as it is, then as "/docs/.html", "/docs/index.html" and "/index.html";
  // dropping the final slashes avoids a double one in the third.
  if (const auto* found = exact(table, base + "/index.html")) return found;
  return exact(table, "/index.html");
}

std::string media_type(std::string_view key, std::string_view bytes) {
  if (is_png(bytes)) return "image/png";
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> by_extension{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
  }};
  // The extensions above are in lower case, so "/Logo.SVG" is matched as image/svg+xml only after
  // lowering.
  std::string name = text::ascii_lower(key);
  for (const auto& [extension, type] : by_extension)
    if (name.ends_with(extension)) return std::string(type);
  return "application/octet-stream";
}

std::expected<std::string, AssetError> decode_asset(const EmbeddedAsset& asset) {
  std::string out(asset.decoded_size, '\0');
  // Goes in as the buffer's room and comes out as the bytes written. Data that unpacks to more
  // than `decoded_size` fails for want of room; data that gives less is caught by comparing the
  // sizes.
  std::size_t size = out.size();
  auto result = BrotliDecoderDecompress(asset.compressed.size(),
                                        reinterpret_cast<const std::uint8_t*>(asset.compressed.data()), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.decoded_size)
    return std::unexpected(AssetError{std::string(asset.key)});
  return out;
}

std::expected<ServedAsset, AssetError> serve_asset(std::span<const EmbeddedAsset> table,
                                                   std::string_view request_path) {
  const std::string key = asset_key(request_path);
  const EmbeddedAsset* asset = find_asset(table, key);
  if (asset == nullptr) return std::unexpected(AssetError{key});
  auto bytes = decode_asset(*asset);
  if (!bytes) return std::unexpected(bytes.error());
  // Key and type come from the asset that answered, so "/about" served by "/about.html" is
  // text/html. Braces evaluate left to right, so media_type() reads the bytes before they are
  // moved.
  ServedAsset served{std::string(asset->key), media_type(asset->key, *bytes), std::move(*bytes)};
  return served;
}

}  // namespace velmora::shell
