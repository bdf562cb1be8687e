// Which mod loaders a game version has, and the versions of one loader.
//
// Asked from the four services at every call, nothing cached:
//   Fabric    {fabric_meta}/v2/versions/loader/{game}     JSON list of {"loader": {"version": ...}}
//   Quilt     {quilt_meta}/v3/versions/loader/{game}      same shape
//   Forge     {forge_maven}/net/minecraftforge/forge/maven-metadata.xml
//   NeoForge  {neoforge_maven}/releases/net/neoforged/neoforge/maven-metadata.xml
// Every list request carries the User-Agent below; the game version is
// percent-encoded as one path segment.
//
// A Fabric or Quilt answer outside 2xx, an unreadable body, or a body that is
// not that list (one bad element spoils it all) gives an empty list. A Maven
// metadata file is read whatever its status (an error page holds no
// <version>), as text in its declared charset, and scanned for
// "<version>...</version>" marks. Only a request that got no answer fails.
//
// These sit beside the loader records rather than in a module of their own:
// every user of this module already links the HTTP layer.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/client.h"
#include "platform/services/services.h"

namespace velmora::loaders {

inline constexpr std::string_view list_user_agent = "velmora-launcher (contact via github)";

using VersionList = std::expected<std::vector<std::string>, http::Error>;

// `base` is the service origin followed by "/v2/versions/loader" or "/v3/versions/loader".
VersionList fetch_fabric_like_versions(std::string_view base, std::string_view game_version);
// Every <version> value of the metadata file at `url`, in document order.
VersionList fetch_maven_versions(const std::string& url);

// The texts between "<tag>" and the next "</tag>", in order, unchanged; a
// plain substring scan (attributes or other cases do not count). An opening
// mark without its closing mark ends the scan.
std::vector<std::string> extract_xml_tag_values(std::string_view text, std::string_view tag);

// "1.20.1" -> "20.1.", "1.21" -> "21.0.", none unless it starts with "1.".
std::optional<std::string> neoforge_version_prefix(std::string_view game_version);

// Forge values "{game}-{rest}" give "{rest}"; others are dropped.
std::vector<std::string> forge_version_filter(const std::vector<std::string>& values,
                                              std::string_view game_version);
// NeoForge values starting with `prefix`, unchanged.
std::vector<std::string> neoforge_version_filter(const std::vector<std::string>& values,
                                                 std::string_view prefix);

VersionList fetch_fabric_versions(const services::Services& services, std::string_view game_version);
VersionList fetch_quilt_versions(const services::Services& services, std::string_view game_version);
// Both newest first (the metadata file's last value first).
VersionList fetch_forge_versions(const services::Services& services, std::string_view game_version);
// Empty, without a request, for a game version that has no NeoForge prefix.
VersionList fetch_neoforge_versions(const services::Services& services, std::string_view game_version);

struct AllLoaderLists {
  VersionList fabric, quilt, forge, neoforge;
};
// The four lists for one game version, fetched at the same time.
AllLoaderLists fetch_all_loader_lists(const services::Services& services, std::string_view game_version);

// The ids of the loaders with at least one version, in the order "fabric",
// "quilt", "forge", "neoforge"; a failed list leaves its loader out.
std::vector<std::string> loaders_for_version(const services::Services& services,
                                             std::string_view game_version);

// The list of `loader` ("fabric", "quilt", "forge" or "neoforge", exact case);
// any other name is an empty list without a request.
VersionList loader_versions(const services::Services& services, std::string_view game_version,
                            std::string_view loader);

}  // namespace velmora::loaders
