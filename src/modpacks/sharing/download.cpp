/*
 * Fetches a release's modpack archive into a temporary file, opens it there and returns both
 * together, since the archive is read from that file.
 */
#include "modpacks/sharing/download.h"

#include "modpacks/sharing/client.h"
#include "modpacks/sharing/manifest.h"

namespace velmora::modpacks::sharing {

Result<DownloadedArchive> download_modpack_archive(const services::Services& services,
                                                   const GitHubRelease& release,
                                                   const std::filesystem::path& scratch_folder) {
  const GitHubAsset* asset = modpack_asset(release);
  if (!asset) return std::unexpected(VelmoraError::not_found());
  fs::ScratchFile file(scratch_folder / archive_asset_name);
  GitHubClient client = GitHubClient::download(services);
  if (auto downloaded = client.download_to(asset->browser_download_url, file.path(), asset->size);
      !downloaded)
    return std::unexpected(downloaded.error());
  // The answer's status was not looked at, so a saved error page is refused here, as an unreadable
  // archive.
  auto archive = VelmoraArchive::open(file.path());
  if (!archive) return std::unexpected(archive.error());
  // Members are destroyed in reverse order: the archive goes before its file.
  return DownloadedArchive{std::move(file), std::move(*archive)};
}

}  // namespace velmora::modpacks::sharing
