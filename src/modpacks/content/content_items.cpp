/*
 * Prepares content items and side information for a modpack without changing its record. Adding an
 * item picks a version file, checks where it would go, downloads it and fills in the item,
 * stopping at the first error. Looking up sides goes through the modpack's CurseForge mods,
 * searches Modrinth by title and accepts only a hit whose title matches. That match trims Unicode
 * white space with a small UTF-8 reader before comparing.
 */
#include "modpacks/content/content_items.h"

#include <utility>

#include "modpacks/content/item_files.h"
#include "modpacks/errors/modpack_error.h"
#include "modpacks/modrinth/client.h"
#include "modpacks/store/store.h"
#include "platform/text/ascii.h"

namespace velmora::modpacks {
namespace {

// The zero-width space U+200B is not in the set, so a title that ends with it keeps it.
bool unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point that starts at `at` and its length; a broken sequence reads
// as one byte that is no space.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  // The high bits of the first byte give the sequence length. A continuation byte (10xxxxxx) in
  // first place fits no case and gives 0, which is handled as broken below.
  std::size_t length = byte < 0x80           ? 1
                       : (byte >> 5) == 0x6  ? 2
                       : (byte >> 4) == 0xE  ? 3
                       : (byte >> 3) == 0x1E ? 4
                                             : 0;
  if (length == 0 || at + length > text.size()) return {0xFFFD, 1};
  // The mask leaves the payload bits of the first byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // Each later byte adds six bits, so E2 80 83 reads as 0x2, then 0x80, then 0x2003, an em space.
  char32_t value = length == 1 ? byte : byte & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length};
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto [c, length] = code_point_at(text, begin);
    if (!unicode_space(c)) break;
    begin += length;
  }
  std::size_t end = begin;  // the end of the last code point that is no space
  // The tail is found by reading forwards, since code_point_at needs the first byte of a sequence.
  // Spaces inside the text are kept because `end` moves past them at the next visible character.
  // Text of nothing but spaces leaves `end` at `begin` and gives an empty view.
  for (std::size_t at = begin; at < text.size();) {
    auto [c, length] = code_point_at(text, at);
    at += length;
    if (!unicode_space(c)) end = at;
  }
  return text.substr(begin, end - begin);
}

// One known side is enough to skip the search; both must be missing.
bool wants_lookup(const ModpackContentItem& item) {
  return item.source == "curseforge" && item.project_type == "mod" && !item.client_side && !item.server_side;
}

}  // namespace

bool titles_match(std::string_view a, std::string_view b) {
  a = trim_unicode_space(a);
  b = trim_unicode_space(b);
  return text::equal_ignoring_ascii_case(a, b);
}

std::optional<FoundSides> lookup_modrinth_sides(std::string_view api, std::string_view name,
                                                const std::optional<std::string>& game_version,
                                                const std::optional<std::string>& loader) {
  auto hits = search_modrinth(api, name, "mod", game_version, loader);
  if (!hits) return std::nullopt;
  // A search may also return mods with similar names, so a hit counts only when its title matches.
  // The first match wins, even if it carries no sides.
  for (const ModpackSearchResult& hit : *hits)
    if (titles_match(hit.title, name)) return FoundSides{hit.client_side, hit.server_side};
  return std::nullopt;
}

std::expected<FetchedItem, ModpackError> fetch_modrinth_item(const services::Services& services,
                                                             const std::filesystem::path& data_dir,
                                                             const InstalledModpack& modpack,
                                                             const AddItemRequest& request) {
  // Only mods are narrowed by loader; for other types the modpack's loader plays no part in the
  // choice.
  const std::optional<std::string> loader =
      request.project_type == "mod" ? std::optional<std::string>(modpack.loader) : std::nullopt;
  auto picked = pick_version_file(services.modrinth_api, request.project_id, modpack.game_version, loader);
  if (!picked) return std::unexpected(picked.error());
  // Checked before the download, so a refused name or folder costs no transfer.
  if (auto checked = check_item_place(modpack, data_dir, request.project_type, picked->filename); !checked)
    return std::unexpected(checked.error());
  // No SHA-1 is passed here, so the bytes are not compared with a digest; the announced size still
  // limits the body.
  auto file = download_item_file(data_dir, picked->url, std::nullopt, picked->size);
  if (!file) return std::unexpected(file.error());

  ModpackContentItem item;
  item.id = new_id();
  item.title = request.title;
  item.description = request.description;
  item.icon_url = request.icon_url;
  item.project_type = request.project_type;
  item.filename = picked->filename;
  item.version_number = picked->version_number;
  item.source = "modrinth";
  item.client_side = request.client_side;
  item.server_side = request.server_side;
  return FetchedItem{std::move(*file), std::move(item)};
}

std::vector<SideUpdate> find_missing_sides(std::string_view api, const InstalledModpack& modpack) {
  std::vector<SideUpdate> updates;
  for (const ModpackContentItem& item : modpack.items) {
    if (!wants_lookup(item)) continue;
    auto found = lookup_modrinth_sides(api, item.title, modpack.game_version, modpack.loader);
    // A match without any side gives no update, as there would be nothing to store.
    if (found && (found->client_side || found->server_side))
      updates.push_back(SideUpdate{item.id, found->client_side, found->server_side});
  }
  return updates;
}

}  // namespace velmora::modpacks
