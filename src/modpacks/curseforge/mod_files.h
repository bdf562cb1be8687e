// The mod files a CurseForge manifest lists: all asked of the API together,
// then the downloadable ones fetched together over the download job list
// into the modpack's "mods" folder, one transfer pool serving both.
//
// Per entry i of n the page sees "Résolution du mod {i}/{n}...", then, for a
// file that is fetched, "Téléchargement de {displayName} ({i}/{n})...", in
// manifest order, as each entry's turn comes. A file without a download
// address goes to `missing` (nothing sent for it); one whose name is not one
// plain file name is skipped. Downloads carry no API key; a status outside
// 200-299, or bytes that differ from the API's SHA-1, keep nothing. The
// failure reported is the first in manifest order (a refused file request or
// a failed download); what was fetched before it stays in place.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "modpacks/curseforge/client.h"
#include "modpacks/curseforge/records.h"
#include "modpacks/errors/modpack_error.h"
#include "progress/progress.h"

namespace velmora::modpacks {

struct DownloadedModFile {
  std::string file_name;
  std::string display_name;
  std::uint64_t project_id = 0;
};

struct ModFiles {
  std::vector<DownloadedModFile> downloaded;  // manifest order
  std::vector<std::uint64_t> missing;         // project ids, manifest order
};

// `mods` exists.
std::expected<ModFiles, ModpackError> fetch_mod_files(const CurseForgeApi& api,
                                                      const std::vector<CurseForgeFileRef>& files,
                                                      const std::filesystem::path& mods,
                                                      const progress::Window& window);

}  // namespace velmora::modpacks
