// Which folders and files the launcher deletes for a modpack record.
//
// A record names its folder by a full path (`mods_dir`), and the file may be
// edited by hand: only a real folder below the data folder's "modpacks" is the
// launcher's own, and deleting in it never follows a link at any step (see
// fs/beneath.h), so a step swapped for a link between the check and the
// deletion makes the deletion fail instead of reaching another folder. A path
// holding a NUL byte names nothing: the system would read a shorter one.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "modpacks/store/records.h"
#include "platform/fs/fd.h"

namespace velmora::modpacks {

// The steps from the data folder's "modpacks" down to `mods_dir` ("/" between
// them, "." and ".." taken out as written), when that is a real folder (not a
// link) there: the only folders the launcher deletes with everything in them.
// The system resolves "link/.." through the link, so the steps, not
// `mods_dir` as written, name the folder checked.
std::optional<std::string> own_modpack_steps(const std::filesystem::path& mods_dir,
                                             const std::filesystem::path& data_dir);

// That folder spelt as a full path below the data folder's "modpacks".
std::optional<std::filesystem::path> own_modpack_folder(const std::filesystem::path& mods_dir,
                                                        const std::filesystem::path& data_dir);
bool is_own_modpack_folder(const std::filesystem::path& mods_dir, const std::filesystem::path& data_dir);

// Why a record's folder cannot be used: `refused` when it lies outside the
// data folder's "modpacks", or a step of it is a link or not a folder;
// otherwise `error` says why the folder (or a missing step) could not be
// opened or made.
struct OwnFolderFailure {
  bool refused = false;
  std::error_code error;
};

// The record's own folder, opened for reading: every step below the data
// folder's "modpacks" entered without following a link, nothing made. A
// folder that is missing or cannot be opened is an `error`, not a refusal.
std::expected<fs::Fd, OwnFolderFailure> open_own_modpack_folder(const std::filesystem::path& mods_dir,
                                                                const std::filesystem::path& data_dir);

// The cause told when a record's folder is refused: "le dossier du modpack
// \"{mods_dir}\" n'est pas dans le dossier des modpacks \"{modpacks}\"".
std::string foreign_modpack_folder_cause(std::string_view mods_dir, std::string_view modpacks);

// The record's own folder made ready for the game to run in: every step
// below the data folder's "modpacks" entered without following a link, the
// missing ones made (the "modpacks" folder too). The folder is spelt below
// "modpacks", as own_modpack_folder does.
std::expected<std::filesystem::path, OwnFolderFailure> make_own_modpack_folder(
    const std::filesystem::path& mods_dir, const std::filesystem::path& data_dir);

// Deletes the record's own folder with everything in it; anything else is
// left alone. Failures are ignored, as the commands answer the same.
void delete_modpack_folder(const std::filesystem::path& mods_dir, const std::filesystem::path& data_dir);

// Deletes the item's file (placed as item_relative_path says) inside the
// record's own folder, when it is a regular file there; a name leaving the
// folder, a folder, a link or a missing file deletes nothing.
void delete_item_file(const std::filesystem::path& mods_dir, const ModpackContentItem& item,
                      const std::filesystem::path& data_dir);

}  // namespace velmora::modpacks
