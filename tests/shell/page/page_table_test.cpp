// The embedded page: the table holds every file of ui/ byte for byte, its
// script hash, and the lookup with its fallbacks.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/crypto/digest.h"
#include "shell/assets/asset_server.h"
#include "shell/assets/asset_table.h"
#include "support/temp_dir.h"

namespace velmora::shell {
namespace {

// The expected bytes come from the source tree at run time, so the tests need that tree in place
// and fail when ui/ has changed since the table was built.
const std::filesystem::path ui_dir = std::filesystem::path(VELMORA_SOURCE_DIR) / "ui";

// Turns a file's path into its table key: ui/assets/logo.png gives "/assets/logo.png".
// generic_string keeps forward slashes on each platform.
std::string key_of(const std::filesystem::path& file) {
  return "/" + std::filesystem::relative(file, ui_dir).generic_string();
}

// Reads four bytes, most significant first: 00 00 00 0D gives 13. The cast to uint8_t comes first
// because a signed char of 0x80 or more would otherwise spread its sign bit over the upper bytes.
// The caller must make sure that at + 3 is inside the view.
std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
  return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

// Walks a PNG's chunks; false on a bad signature, a bad CRC or a missing IEND.
bool png_chunks_valid(std::string_view png) {
  if (!png.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return false;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so 12 bytes is the
  // smallest one. The condition keeps the reads of length and type inside the file.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = big_endian(png, at);
    // The length is read from the file itself, so it is checked before crc32 walks that many
    // bytes.
    if (at + 12 + length > png.size()) return false;
    const auto* type_and_data = reinterpret_cast<const Bytef*>(png.data() + at + 4);
    // The CRC covers type and data but not the length field, hence 4 + length bytes starting at at
    // + 4. For an IEND chunk without data that is 4 bytes, with the stored CRC at at + 8.
    if (crc32(0, type_and_data, 4 + length) != big_endian(png, at + 8 + length)) return false;
    // Tested after the CRC, so the IEND chunk has been verified too. Bytes behind it are not
    // looked at.
    if (png.substr(at + 4, 4) == "IEND") return true;
    // A first chunk at offset 8 with 13 bytes of data puts the next one at 8 + 12 + 13 = 33.
    at += 12 + length;
  }
  return false;
}

TEST(PageTable, HoldsEveryFileOfThePageFolderByteForByte) {
  const auto& assets = embedded_page().assets;
  std::set<std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(ui_dir)) {
    if (!item.is_regular_file()) continue;
    const std::string key = key_of(item.path());
    files.insert(key);
    auto found =
        std::find_if(assets.begin(), assets.end(), [&](const EmbeddedAsset& a) { return a.key == key; });
    // Has to be an ASSERT, since found is dereferenced right below.
    ASSERT_NE(found, assets.end()) << key;
    auto decoded = decode_asset(*found);
    ASSERT_TRUE(decoded) << key;
    EXPECT_EQ(*decoded, test::read_text(item.path())) << key;
    // The 64 bytes of slack let tiny or already compressed files, such as PNGs, grow a little when
    // packed.
    EXPECT_LT(found->compressed.size(), found->decoded_size + 64) << key;
  }
  // The loop proved that each file is in the table; equal counts prove the other direction, that
  // no entry is left over from a deleted file or stored twice.
  EXPECT_EQ(files.size(), assets.size());
  // Without these names an empty folder and an empty table would pass the checks above.
  for (const char* key : {"/index.html", "/main.js", "/style.css", "/assets/logo.png",
                          "/assets/grass-block.png", "/assets/crafting-table.png"})
    EXPECT_TRUE(files.contains(key)) << key;
}

TEST(PageTable, PngAssetsPassTheirChunkChecksums) {
  int pngs = 0;
  for (const EmbeddedAsset& asset : embedded_page().assets) {
    if (!asset.key.ends_with(".png")) continue;
    ++pngs;
    auto decoded = decode_asset(asset);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(png_chunks_valid(*decoded)) << asset.key;
  }
  // Keeps the loop from passing without having seen a PNG. The number has to be changed when a PNG
  // is added to ui/ or removed.
  EXPECT_EQ(pngs, 3);
}

TEST(PageTable, ScriptHashIsTheSha256OfMainJs) {
  const std::string script = test::read_text(ui_dir / "main.js");
  const std::string digest = crypto::digest(crypto::Algorithm::sha256, script);
  const std::string expected = "'sha256-" + crypto::base64_encode(digest) + "'";
  ASSERT_EQ(embedded_page().script_hashes.size(), 1u);
  EXPECT_EQ(embedded_page().script_hashes[0], expected);
  // The digest is 32 raw bytes, which is 44 characters in base64; the prefix 'sha256- with its
  // quote adds 8 and the closing quote 1, so 53. A digest in hex would give a longer text.
  EXPECT_EQ(expected.size(), 53u);
}

TEST(PageTable, ServedDocumentCarriesNoContentSecurityPolicy) {
  auto served = serve_asset(embedded_page().assets, "/index.html");
  ASSERT_TRUE(served);
  // The search runs on a lower-case copy because HTML attribute values like this one may be
  // written in mixed case. The lambda takes unsigned char since tolower is undefined for negative
  // values.
  std::string lower = served->bytes;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_EQ(lower.find("content-security-policy"), std::string::npos);
  EXPECT_EQ(served->media_type, "text/html");
}

struct ServeCase {
  const char* path;
  const char* key;
  const char* media_type;
};

class ServeRealPage : public ::testing::TestWithParam<ServeCase> {};

TEST_P(ServeRealPage, AnswersFromTheExpectedAsset) {
  const ServeCase& c = GetParam();
  auto served = serve_asset(embedded_page().assets, c.path);
  ASSERT_TRUE(served) << c.path;
  // The key tells which asset answered, which matters because a failed lookup also returns a page,
  // the document.
  EXPECT_EQ(served->key, c.key);
  EXPECT_EQ(served->media_type, c.media_type);
  // substr(1) drops the leading slash; joined with an absolute path, ui_dir would be discarded.
  EXPECT_EQ(served->bytes, test::read_text(ui_dir / std::string(c.key).substr(1)));
}

// An empty path and "/" both give the document, a missing leading slash is tolerated, and %2E is
// decoded in either case of the hex digit. "%zz" is no valid escape, and the lookup then ends at
// the document like that of an unknown path.
INSTANTIATE_TEST_SUITE_P(Lookup, ServeRealPage,
                         ::testing::Values(ServeCase{"/", "/index.html", "text/html"},
                                           ServeCase{"", "/index.html", "text/html"},
                                           ServeCase{"/assets/logo%2Epng", "/assets/logo.png", "image/png"},
                                           ServeCase{"/assets/logo%2epng", "/assets/logo.png", "image/png"},
                                           ServeCase{"/nope", "/index.html", "text/html"},
                                           ServeCase{"main.js", "/main.js", "text/javascript"},
                                           ServeCase{"/style.css", "/style.css", "text/css"},
                                           ServeCase{"/%zz", "/index.html", "text/html"}));

// The fallbacks in order, on a small table where each one can be told apart.
TEST(AssetLookup, FallsBackToHtmlThenFolderIndexThenTheDocument) {
  // The assets have no content because only keys are compared here. "/guide" could match both
  // guide.html and guide/index.html; the folder index stands first in the table, so getting
  // guide.html shows that the fallback order decides and not the table order. "/docs/" has no
  // folder index and goes to /index.html, not to /docs.html.
  const std::array<EmbeddedAsset, 4> table{
      {{"/docs.html", "", 0}, {"/guide/index.html", "", 0}, {"/index.html", "", 0}, {"/guide.html", "", 0}}};
  const std::pair<const char*, const char*> cases[] = {
      {"/docs", "/docs.html"},          {"/docs.html", "/docs.html"}, {"/guide", "/guide.html"},
      {"/guide/", "/guide/index.html"}, {"/missing", "/index.html"},  {"/index.html", "/index.html"},
      {"/docs/", "/index.html"},
  };
  for (const auto& [key, expected] : cases) {
    const EmbeddedAsset* found = find_asset(table, key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(found->key, expected) << key;
  }
  // Without /index.html the last fallback is gone and the result is null, so a caller has to check
  // for it.
  const std::array<EmbeddedAsset, 1> without_document{{{"/docs.html", "", 0}}};
  EXPECT_EQ(find_asset(without_document, "/missing"), nullptr);
}

TEST(AssetLookup, MediaTypeByExtensionAndPngByContent) {
  const std::string png_bytes("\x89PNG\r\n\x1a\nrest", 12);
  // The PNG signature decides for the unknown extension .bin, while .PNG is matched in any case
  // even though the bytes are no image. A key without an extension gets the generic binary type.
  const std::tuple<const char*, std::string, const char*> cases[] = {
      {"/index.html", "<!doctype html>", "text/html"},
      {"/main.js", "x", "text/javascript"},
      {"/style.css", "x", "text/css"},
      {"/data.json", "{}", "application/json"},
      {"/pixel.bin", png_bytes, "image/png"},
      {"/LOGO.PNG", "not really", "image/png"},
      {"/notes", "plain", "application/octet-stream"},
  };
  for (const auto& [key, bytes, expected] : cases) EXPECT_EQ(media_type(key, bytes), expected) << key;
}

TEST(AssetLookup, DamagedStreamIsAnErrorNotGarbage) {
  // A failed decode comes back as an error value that names the asset's key, not as partial bytes.
  const EmbeddedAsset damaged{"/index.html", "\x1b\xff\xff\xff garbage", 10};
  auto decoded = decode_asset(damaged);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().text(), "ressource de la page illisible: /index.html");
}

}  // namespace
}  // namespace velmora::shell
