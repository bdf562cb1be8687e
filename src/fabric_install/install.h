// Installing Fabric or Quilt for one game version and one loader version.
//
// Fetches the loader's launch profile from its metadata service
// ("/v2/versions/loader/G/V/profile/json" for Fabric, "/v3/..." for Quilt,
// both versions percent-encoded as path segments), makes every library present
// under "libraries" of the game folder, and answers the launch's loader values:
// the main class, and the library paths in the profile's order as the extra
// class path (Fabric and Quilt add no JVM or game arguments). A library already on disk is used as
// it is, unread; the missing ones are fetched through the download job list
// (downloads/download_jobs.h) from their "url" base (http or https only), else
// from Maven Central: each body streams to a temporary sibling and is renamed
// into place only for a 2xx answer that matches the profile's digest (the
// strongest of "sha512", "sha256", "sha1" it gives) and size, so a failed
// library leaves no file. The first failure in the profile's order is the
// one answered. Coordinates that give no path, or whose path would leave the
// libraries folder, are passed over. Nothing else is written: no profile, no
// version folder.
//
// Progress texts: "Récupération du profil {loader} {version}...",
// "Bibliothèque {loader} {i}/{n}..." before each download (i counts every
// entry, passed-over ones too), "{loader} {version} installé.".
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "loaders/fabric_error.h"
#include "loaders/launch_info.h"
#include "platform/services/services.h"
#include "progress/progress.h"

namespace velmora::fabric_install {

// `loader` is "fabric" or "quilt"; any other name is answered as not published.
std::expected<loaders::LoaderLaunchInfo, loaders::FabricInstallError> ensure_fabric_like_installed(
    const progress::Window& window, const services::Services& services, const std::filesystem::path& game_dir,
    std::string_view game_version, std::string_view loader, std::string_view loader_version);

// The profile address for `loader`, or empty for another loader name.
std::string profile_url(const services::Services& services, std::string_view game_version,
                        std::string_view loader, std::string_view loader_version);

}  // namespace velmora::fabric_install
