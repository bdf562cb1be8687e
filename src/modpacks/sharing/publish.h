// Publishing a modpack as a release of a public repository of the token's
// owner: the first publish makes (or takes over) the repository
// "velmora-modpack-{slug}-{short id}" and gives it the topic search finds;
// each publish adds a release tagged "{game version}-{n}" whose asset
// "modpack.zip" holds the folder's files and the manifest.
//
// Only the record's own folder is published: a real folder below the data
// folder's "modpacks", reached without following a link (store/folders.h);
// any other is refused before any request, as the launch refuses it. Its
// files are read through descriptors from that folder, never by path again.
//
// Left out of the archive: symbolic links (never followed), every
// ".velmora_manifest.json", a "manifest.json" at the modpack's root (the
// archive's manifest has that name; receivers drop such a file anyway), the
// game's output copies "java-stdout.log" and "java-stderr.log" and JVM crash
// logs "hs_err_pid*.log", which can hold the game's access token, and the
// game's "logs" and "crash-reports" folders at the modpack's root, which hold
// the player's name, chat and system details. Of files whose names read the
// same in the archive ("mods\a.jar" beside "mods/a.jar", or two names that are
// no UTF-8 alike), only the first in the walk's order is packed.
// A modpack whose folder is missing, or whose folder or a folder in it cannot
// be listed, fails with the disk error before any request: an empty or partial
// release would make every subscriber's update delete their files. So does a
// file whose name in the archive would take 4,096 bytes or more, which no
// installer can place, with the error that names it. The folder is walked in
// bounded memory whatever its depth (fs/tree_visit.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modpacks/sharing/archive.h"
#include "modpacks/sharing/error.h"
#include "modpacks/store/records.h"
#include "platform/fs/fd.h"
#include "platform/services/services.h"

namespace velmora::modpacks::sharing {

// Lower-case ASCII letters and digits, one "-" for each run of anything else,
// no "-" at either end.
std::string slugify(std::string_view title);
// The first eight ASCII letters and digits of `id`, case kept.
std::string short_id(std::string_view id);
// "{game_version}-{n}": n follows the number of a previous tag of the same
// game version ("+" allowed, at most 4294967295), else 1.
std::string next_release_tag(std::string_view game_version, const std::optional<std::string>& previous);
// Whether a folder of the modpack folder is never packed, nor entered;
// `relative` is its path below the modpack folder, "/" between the steps.
bool is_left_out_folder(std::string_view relative);
// Whether a file of the modpack folder is never packed.
bool is_left_out_file(std::string_view relative);
// Every file packed from below the folder open at `folder`, each once under
// its name in the archive, in the walk's order: names in byte order within
// each folder, a folder's content where the folder stands. A folder that
// cannot be listed fails the whole, and so does a name that would take
// 4,096 bytes or more (VelmoraError::name_too_long), as soon as it is met.
Result<std::vector<ArchiveFile>> collect_modpack_files(const fs::Fd& folder);

struct PublishOptions {
  unsigned threads = 0;  // that deflate the archive; 0: as many as the cores, at most 8
};

// What a publish changes in the modpack's record.
struct Publication {
  std::string repository;  // "owner/name"
  std::string release_tag;

  // Onto `record` as it stands: its project id and repository the
  // repository's full name, the tag, the publisher flag, source "velmora".
  void apply_to(InstalledModpack& record) const;
};

// Publishes `record`'s folder with `token`; the store is not touched.
// `data_dir` is the data folder whose "modpacks" holds the folder.
Result<Publication> publish_to_github(const services::Services& services,
                                      const std::filesystem::path& data_dir, const InstalledModpack& record,
                                      std::string_view token, const PublishOptions& options = {});

}  // namespace velmora::modpacks::sharing
