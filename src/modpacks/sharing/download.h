// The "modpack.zip" of a release, downloaded anonymously to a temporary file
// and opened from there; the file goes when the value does.
#pragma once

#include <filesystem>
#include <optional>

#include "modpacks/sharing/archive.h"
#include "modpacks/sharing/error.h"
#include "modpacks/sharing/records.h"
#include "platform/fs/scratch_file.h"
#include "platform/services/services.h"

namespace velmora::modpacks::sharing {

struct DownloadedArchive {
  fs::ScratchFile file;
  VelmoraArchive archive;
};

// Downloads the release's first "modpack.zip" (NotFound when it has none) to
// a temporary file inside `scratch_folder`, which must exist, whatever the
// answer's status (stopping past the asset's announced size), and reads it.
Result<DownloadedArchive> download_modpack_archive(const services::Services& services,
                                                   const GitHubRelease& release,
                                                   const std::filesystem::path& scratch_folder);

}  // namespace velmora::modpacks::sharing
