// What a Forge or NeoForge install hands the launch: the main class, the
// libraries to append to the classpath and the extra arguments.
//
// A modern install reads the loader's version JSON: every library it lists is
// made present (in list order; a name that is no coordinate is left out), the
// JVM arguments are resolved with "${library_directory}" and
// "${classpath_separator}" (":") filled, and the game arguments come from the
// "arguments" lists, or, when both lists are empty, from the older
// "minecraftArguments" line. Every other placeholder is left for the launch.
//
// A legacy install takes everything from its profile: the universal jar, then
// each client library without natives; main class
// "net.minecraft.launchwrapper.Launch"; the game arguments of its line.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forge_install/error.h"
#include "forge_install/legacy_profile.h"
#include "forge_install/libraries.h"
#include "forge_install/version_json.h"
#include "loaders/launch_info.h"
#include "loaders/placeholders.h"

namespace velmora::forge_install {

// Texts of the entries whose rules allow the host (a rules list that is empty
// refuses), each with its placeholders filled in one pass.
std::vector<std::string> resolve_runtime_args(const std::vector<ArgumentEntry>& entries,
                                              const loaders::Placeholders& values);

// "--key value" pairs of an older argument line (split at Unicode white
// space). A pair whose value is one the launch supplies itself
// ("${auth_player_name}", "${version_name}", ...) is dropped;
// "${user_properties}" becomes "{}"; a token that is no "--key" followed by
// another token is dropped.
std::vector<std::string> legacy_extra_game_args(std::string_view line);

// The classifier a natives map names for `os_name` ("linux", "windows",
// "osx"; exact), "${arch}" read as "64".
std::optional<std::string> natives_classifier(const std::map<std::string, std::string>& natives,
                                              std::string_view os_name);
// natives_classifier(natives, "windows").
std::optional<std::string> windows_natives_classifier(const std::map<std::string, std::string>& natives);

// Reads the version JSON at `version_json` (disk error when unreadable or not
// UTF-8; "version-json invalide: {reader's text}" when not a version JSON)
// and makes its libraries present through `context`, whose libraries folder
// is the game's "libraries". The first library failure ends it unchanged.
std::expected<loaders::LoaderLaunchInfo, ForgeInstallError> read_loader_version_json(
    const LibraryContext& context, const std::filesystem::path& version_json);

// The same launch information, read as a finished install left it: no
// library is fetched or looked at, each is where it would be placed.
std::expected<loaders::LoaderLaunchInfo, ForgeInstallError> installed_version_json_info(
    const std::filesystem::path& libraries_dir, const std::filesystem::path& version_json);

// Fails only when the install "path" is no coordinate: "coordonnée maven
// invalide: {path}". Reads no file.
std::expected<loaders::LoaderLaunchInfo, ForgeInstallError> legacy_launch_info(
    const LegacyInstallProfile& profile, const std::filesystem::path& libraries_dir);

}  // namespace velmora::forge_install
