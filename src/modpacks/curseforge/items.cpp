/*
 * Adds one CurseForge project to an installed modpack, up to the point where its file is
 * downloaded and its item is ready to store. The steps run from cheap to costly: ask for the file,
 * check that it may be fetched and where it would go, download it, then look up its sides. Each
 * failure returns at once, so later steps can rely on the earlier ones.
 */
#include "modpacks/curseforge/items.h"

#include <utility>

#include "modpacks/content/content_items.h"
#include "modpacks/content/item_files.h"
#include "modpacks/curseforge/client.h"
#include "modpacks/store/store.h"

namespace velmora::modpacks {
namespace {

// Title, description and icon come from the request, while the file reply gives only the file name
// and the display name, which serves as version number. Without `sides` both side fields keep
// their defaults.
ModpackContentItem item_of(const CurseForgeItemRequest& request, const CurseForgeFileData& file,
                           const std::optional<FoundSides>& sides) {
  ModpackContentItem item;
  item.id = new_id();
  item.title = request.title;
  item.project_type = request.project_type;
  item.filename = file.file_name;
  item.source = "curseforge";
  item.description = request.description;
  item.icon_url = request.icon_url;
  item.version_number = file.display_name;
  if (sides) {
    item.client_side = sides->client_side;
    item.server_side = sides->server_side;
  }
  return item;
}

}  // namespace

std::expected<FetchedItem, ModpackError> fetch_curseforge_item(const services::Services& services,
                                                               const std::filesystem::path& data_dir,
                                                               const InstalledModpack& modpack,
                                                               const CurseForgeItemRequest& request) {
  // Only mods are tied to a loader: for another type, such as a resource pack, the loader filter
  // is left out and the game version alone narrows the choice.
  const bool is_mod = request.project_type == "mod";
  http::Client client;
  auto file =
      fetch_curseforge_latest_file(client, curseforge_api(services), request.project_id, modpack.game_version,
                                   is_mod ? std::optional<std::string>(modpack.loader) : std::nullopt);
  if (!file) return std::unexpected(file.error());
  if (!file->download_url)
    return std::unexpected(
        ModpackError::invalid_archive("téléchargement tiers désactivé par l'auteur pour ce fichier"));
  // The file name comes from the API's reply, so it is checked against the modpack's folders
  // before anything is downloaded.
  if (auto checked = check_item_place(modpack, data_dir, request.project_type, file->file_name); !checked)
    return std::unexpected(checked.error());
  auto fetched =
      download_item_file(data_dir, browser_url(*file->download_url), sha1_of(*file), file->file_length);
  if (!fetched) return std::unexpected(fetched.error());

  // The lookup has no error path: when it finds nothing the item is still returned, just without
  // sides.
  std::optional<FoundSides> sides;
  if (is_mod)
    sides = lookup_modrinth_sides(services.modrinth_api, request.title, modpack.game_version, modpack.loader);
  return FetchedItem{std::move(*fetched), item_of(request, *file, sides)};
}

}  // namespace velmora::modpacks
