/*
 * Tries to replace one mod that CurseForge will not hand out: search Modrinth, keep a hit with a
 * matching title, pick its file, download it, describe it as an item. The result has three
 * outcomes that callers must tell apart: an item, an empty optional when there is no usable match,
 * and an error when a request or the download fails.
 */
#include "modpacks/curseforge/modrinth_fallback.h"

#include <algorithm>

#include "modpacks/content/content_items.h"
#include "modpacks/content/item_files.h"
#include "modpacks/modrinth/client.h"
#include "modpacks/store/store.h"
#include "platform/fs/safe_path.h"

namespace velmora::modpacks {
namespace {

// Built from both replies: the hit describes the project and its sides, the picked file gives the
// file name and version number.
ModpackContentItem item_of(const ModpackSearchResult& hit, const PickedVersionFile& file) {
  ModpackContentItem item;
  item.id = new_id();
  item.title = hit.title;
  item.description = hit.description;
  item.icon_url = hit.icon_url;
  item.project_type = "mod";
  item.filename = file.filename;
  item.version_number = file.version_number;
  item.source = "modrinth";
  item.client_side = hit.client_side;
  item.server_side = hit.server_side;
  return item;
}

}  // namespace

std::expected<std::optional<ModpackContentItem>, ModpackError> find_and_download_from_modrinth(
    std::string_view modrinth_api, const std::filesystem::path& mods, std::string_view name,
    const std::string& game_version, const std::string& loader) {
  auto hits = search_modrinth(modrinth_api, name, "mod", game_version, loader);
  if (!hits) return std::unexpected(hits.error());
  // A search may return loosely related projects, so being the first hit is not enough; without
  // the title check another mod could be installed in place of the missing one.
  const auto hit = std::find_if(hits->begin(), hits->end(),
                                [name](const ModpackSearchResult& h) { return titles_match(h.title, name); });
  if (hit == hits->end()) return std::nullopt;
  auto file = pick_version_file(modrinth_api, hit->project_id, game_version, loader);
  if (!file) return std::unexpected(file.error());
  // Checked before the name is joined to `mods`, so a name with folder parts cannot lead the
  // download outside that folder.
  if (!fs::is_safe_component(file->filename)) return std::nullopt;
  if (auto done = download_to(file->url, mods / file->filename, std::nullopt, file->size); !done)
    return std::unexpected(done.error());
  return item_of(*hit, *file);
}

}  // namespace velmora::modpacks
