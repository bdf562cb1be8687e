// The two ways a CurseForge modpack arrives: an archive the player picked on
// disk, or a project's newest file from the CurseForge browse panel. Both
// run the archive import and give its outcome, whose record the command
// stores.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "modpacks/curseforge/import.h"
#include "modpacks/store/unfinished.h"
#include "platform/services/services.h"
#include "progress/progress.h"

namespace velmora::modpacks {

// "Lecture de l'archive...", then the import of the file where it lies (one
// that cannot be opened is the disk error).
std::expected<CurseForgeImportOutcome, ModpackError> import_curseforge_modpack(
    const services::Services& services, UnfinishedModpacks& unfinished, const progress::Window& window,
    const std::string& zip_path);

struct CurseForgeInstallRequest {
  std::string project_id;  // decimal, as the search gave it
  std::string title;
  std::optional<std::string> icon_url;
};

// The id checked first ("id de mod CurseForge invalide", nothing sent), then
// "Récupération de la dernière version du modpack...", the project's first
// listed file (no filter), "Téléchargement de l'archive du modpack...", the
// archive streamed to a scratch file beside the modpack folders, stopping
// past the size the API announces (its status not judged, so an error page
// fails as an invalid archive before any folder is made; the file goes once
// the import ends), and the import. A newest file without a download address is the invalid archive
// "téléchargement tiers désactivé par l'auteur pour ce modpack", with nothing
// fetched or made. The record carries the project id (decimal), the page's
// title and icon.
std::expected<CurseForgeImportOutcome, ModpackError> install_curseforge_modpack(
    const services::Services& services, UnfinishedModpacks& unfinished, const progress::Window& window,
    const CurseForgeInstallRequest& request);

}  // namespace velmora::modpacks
