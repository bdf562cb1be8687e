// A mod whose CurseForge author refuses other programs' downloads, looked for
// on Modrinth by its name and fetched from there.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "modpacks/errors/modpack_error.h"
#include "modpacks/store/records.h"

namespace velmora::modpacks {

// Searches mods for `name` with both filters (a loader "inconnu" is sent as
// it is), takes the first hit whose title matches the name (titles_match),
// picks its file for the game version and loader and downloads it into
// `mods`. The item is the Modrinth hit's, with source "modrinth". None when
// no hit matches or the picked name is not one plain file name (nothing is
// downloaded then). A download outside 200-299 keeps nothing and fails.
std::expected<std::optional<ModpackContentItem>, ModpackError> find_and_download_from_modrinth(
    std::string_view modrinth_api, const std::filesystem::path& mods, std::string_view name,
    const std::string& game_version, const std::string& loader);

}  // namespace velmora::modpacks
