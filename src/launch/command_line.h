// The game's Java command line.
//
// In order: -Xms/-Xmx, the default GC flags, -Djava.library.path, the
// version's logging argument (when it has one), the loader's JVM arguments, -cp with the ":"-joined
// classpath, the main class, the words an old document's template begins with before its first
// option (the player's name and the session, taken by position), the fixed game arguments
// (--username --uuid --accessToken --userType --version --versionType release --gameDir .
// --assetsDir (game_assets_dir) --assetIndex), the template's other options that the fixed list
// lacks (legacy_options.h), the loader's game arguments. Loader arguments get their "${key}" placeholders
// filled; an unknown key stays as written. Every element is one argv entry.
#pragma once

#include <string>
#include <vector>

#include "launch/params.h"
#include "loaders/placeholders.h"

namespace velmora::launch {

inline constexpr std::string_view classpath_separator = ":";
inline constexpr std::string_view offline_access_token = "00000000000000000000000000000000";

// "msa" with the stored token (empty when none) for a Microsoft profile;
// "legacy" with 32 zeros otherwise.
struct Session {
  std::string access_token;
  std::string user_type;
};
Session session_of(const app::Profile& profile);

std::string classpath_text(const std::vector<std::filesystem::path>& classpath);

// The folder the game reads its assets from: the named one when there is
// one, else the assets root.
const std::filesystem::path& game_assets_dir(const LaunchParams& params);

// The values the loader's arguments may name: natives_directory,
// library_directory, classpath_separator, classpath, auth_player_name,
// auth_uuid, auth_access_token, user_type, version_name, version_type,
// game_directory, assets_root, assets_index_name, clientid, auth_xuid.
loaders::Placeholders placeholder_values(const LaunchParams& params);

// The arguments after the program.
std::vector<std::string> game_arguments(const LaunchParams& params);

}  // namespace velmora::launch
