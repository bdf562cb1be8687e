#include "modpacks/curseforge/items.h"

#include <utility>

#include "modpacks/content/content_items.h"
#include "modpacks/content/item_files.h"
#include "modpacks/curseforge/client.h"
#include "modpacks/store/store.h"

namespace velmora::modpacks {
namespace {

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

std::expected<ModpackContentItem, ModpackError> fetch_curseforge_item(const services::Services& services,
                                                                      const std::filesystem::path& data_dir,
                                                                      const InstalledModpack& modpack,
                                                                      const CurseForgeItemRequest& request) {
  const bool is_mod = request.project_type == "mod";
  http::Client client;
  auto file = fetch_curseforge_latest_file(
      client, CurseForgeApi{services.curseforge_api, services.curseforge_api_key}, request.project_id,
      modpack.game_version, is_mod ? std::optional<std::string>(modpack.loader) : std::nullopt);
  if (!file) return std::unexpected(file.error());
  if (!file->download_url)
    return std::unexpected(
        ModpackError::invalid_archive("téléchargement tiers désactivé par l'auteur pour ce fichier"));
  auto place = place_for(modpack, data_dir, request.project_type, file->file_name);
  if (!place) return std::unexpected(place.error());
  if (auto done = download_to(browser_url(*file->download_url), place->file, sha1_of(*file), file->file_length);
      !done)
    return std::unexpected(done.error());

  std::optional<FoundSides> sides;
  if (is_mod) sides = lookup_modrinth_sides(services.modrinth_api, request.title, modpack.game_version, modpack.loader);
  return item_of(request, *file, sides);
}

}  // namespace velmora::modpacks
