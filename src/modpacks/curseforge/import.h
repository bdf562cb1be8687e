// Turning a CurseForge modpack archive into an installed modpack: a new
// folder "modpacks/<id>" with the archive's overrides, the manifest's mods
// fetched from CurseForge into its "mods" folder, and the mods CurseForge
// will not hand out looked for on Modrinth by name. The store is not touched.
//
// Progress, in order: "Copie des fichiers de configuration...", per file
// "Résolution du mod {i}/{n}..." (and "Téléchargement de {name} ({i}/{n})..."
// when fetched), "Récupération des informations des mods...", "Vérification
// client/serveur sur Modrinth...", "Recherche des mods manquants sur
// Modrinth..." (only when some are missing), then "Modpack importé." or
// "Modpack importé ({k} mod(s) introuvables, même sur Modrinth — à récupérer
// manuellement).".
//
// A failure ends the import and removes its new folder with what was written
// in it; folders inside it are made without following a link. A file request
// refused by the API ends it; the mods' names (one request for all of them),
// their sides and the Modrinth fallback never do.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modpacks/errors/modpack_error.h"
#include "modpacks/store/records.h"
#include "modpacks/store/unfinished.h"
#include "platform/json/json.h"
#include "platform/services/services.h"
#include "progress/progress.h"

namespace velmora::modpacks {

// The answer of both CurseForge modpack commands.
struct CurseForgeImportOutcome {
  InstalledModpack modpack;
  std::vector<std::string> unresolved_mods;  // names obtained from neither service
};

// {"modpack": {...}, "unresolved_mods": [...]}, in that order.
json::Value outcome_value(const CurseForgeImportOutcome& outcome);

// "forge-47.2.0" -> ("forge", "47.2.0"): split at the first "-"; an id
// without one is the loader alone.
std::pair<std::string, std::optional<std::string>> split_loader_id(std::string_view id);

// The archive in `archive_file` (read there, never loaded whole; one that
// cannot be opened is the disk error) into a new modpack under the data
// folder's "modpacks" (source "curseforge", an empty project id, the
// manifest's name, version, game version and primary loader, or "inconnu"
// without one), its folder made through `unfinished` (this run's own until
// its record is stored).
std::expected<CurseForgeImportOutcome, ModpackError> import_curseforge_zip(
    const services::Services& services, UnfinishedModpacks& unfinished,
    const std::filesystem::path& archive_file, const progress::Window& window);

}  // namespace velmora::modpacks
