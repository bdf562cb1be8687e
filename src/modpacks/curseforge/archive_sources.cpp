#include "modpacks/curseforge/archive_sources.h"

#include <utility>

#include "modpacks/curseforge/client.h"
#include "modpacks/store/store.h"
#include "platform/fs/files.h"
#include "platform/http/client.h"

namespace velmora::modpacks {
namespace {

// Modpack archives can be far larger than the API's documents.
constexpr std::size_t max_archive_bytes = std::size_t{1} << 30;

std::expected<std::string, ModpackError> fetch_archive(const CurseForgeApi& api, std::uint64_t project_id,
                                                       const Window& window) {
  http::ClientOptions options;
  options.limits.max_body = max_archive_bytes;
  http::Client client(std::move(options));
  auto file = fetch_curseforge_latest_file(client, api, project_id, std::nullopt, std::nullopt);
  if (!file) return std::unexpected(file.error());
  if (!file->download_url)
    return std::unexpected(
        ModpackError::invalid_archive("téléchargement tiers désactivé par l'auteur pour ce modpack"));
  emit_progress(window, "Téléchargement de l'archive du modpack...");
  auto response = client.get(browser_url(*file->download_url));
  if (!response) return std::unexpected(ModpackError::network(response.error().text()));
  return std::move(response->body);
}

}  // namespace

std::expected<CurseForgeImportOutcome, ModpackError> import_curseforge_modpack(
    const Services& services, const std::filesystem::path& data_dir, const Window& window,
    const std::string& zip_path) {
  emit_progress(window, "Lecture de l'archive...");
  auto bytes = fs::read_file(zip_path);
  if (!bytes) return std::unexpected(ModpackError::disk(bytes.error()));
  return import_curseforge_zip(services, data_dir, std::move(*bytes), window);
}

std::expected<CurseForgeImportOutcome, ModpackError> install_curseforge_modpack(
    const Services& services, const std::filesystem::path& data_dir, const Window& window,
    const CurseForgeInstallRequest& request) {
  const std::optional<std::uint64_t> project_id = parse_curseforge_id(request.project_id);
  if (!project_id) return std::unexpected(ModpackError::invalid_curseforge_id());
  emit_progress(window, "Récupération de la dernière version du modpack...");
  auto archive =
      fetch_archive(CurseForgeApi{services.curseforge_api, services.curseforge_api_key}, *project_id, window);
  if (!archive) return std::unexpected(archive.error());
  auto outcome = import_curseforge_zip(services, data_dir, std::move(*archive), window);
  if (!outcome) return outcome;
  outcome->modpack.modrinth_project_id = std::to_string(*project_id);
  outcome->modpack.title = request.title;
  outcome->modpack.icon_url = request.icon_url;
  return outcome;
}

}  // namespace velmora::modpacks
