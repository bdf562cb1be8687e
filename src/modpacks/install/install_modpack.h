// Installing a Modrinth modpack: the project's first listed version, its
// ".mrpack" file, a new folder "modpacks/<id>" filled with the archive's
// overrides and the index's files, and the record for the store.
//
// Progress, in order: "Récupération des versions du modpack...",
// "Téléchargement de l'archive .mrpack...", "Copie des fichiers de
// configuration...", "Fichier {i}/{n}..." per fetched entry, "Modpack
// installé.". A failure stops the install and removes its new folder, which
// is made through `unfinished` (this run's own until its record is stored).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "modpacks/errors/modpack_error.h"
#include "modpacks/store/records.h"
#include "modpacks/store/unfinished.h"
#include "platform/fs/scratch_file.h"
#include "platform/http/client.h"
#include "platform/services/services.h"
#include "progress/progress.h"

namespace velmora::modpacks {

struct InstallRequest {
  std::string project_id;
  std::string title;
  std::optional<std::string> icon_url;
};

// Streams a modpack archive from `url` into `file` (its folder made when
// missing), stopping past `size` when the service announces one, and past
// http::max_file_bytes whatever it announces. Its status is not judged: whatever body comes is read
// as the archive, and an error page fails as an invalid archive.
std::expected<void, ModpackError> fetch_modpack_archive(http::Client& client, const std::string& url,
                                                        std::optional<std::uint64_t> size,
                                                        const fs::ScratchFile& file);

// Sends "Copie des fichiers de configuration...", the step before a modpack
// archive's overrides are written (the archive imports send it too).
void emit_config_copy_progress(const progress::Window& window);

std::expected<InstalledModpack, ModpackError> install_modpack(const services::Services& services,
                                                              UnfinishedModpacks& unfinished,
                                                              const progress::Window& window,
                                                              const InstallRequest& request);

}  // namespace velmora::modpacks
