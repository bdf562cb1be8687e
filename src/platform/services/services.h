// Every outside endpoint and key the launcher talks to, in one value.
//
// Defaults are the public hosts (built in from the CMake cache variables of
// cmake/services.cmake), given by each member's initialiser. An
// optional "services.json" in the configuration folder overrides any of them
// (a mirror, or a loopback server in tests); it is read, never written. Every
// client takes its Services as a parameter.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "service_defaults.h"

namespace velmora::services {

// The text settings, each named once: its key in "services.json", its member
// and its built-in default (cmake/services.cmake) are the same name.
// clang-format off
#define VELMORA_SERVICE_TEXTS(X)                                                          \
  X(game_meta) X(game_libraries) X(game_assets)                                           \
  X(maven_central) /* with the final "/" */                                               \
  X(fabric_meta) X(quilt_meta) X(forge_maven) X(neoforge_maven)                           \
  X(modrinth_api) X(curseforge_api)                                                       \
  X(github_api) X(github_uploads) X(github_web)                                           \
  X(microsoft_login) X(xbox_user_auth) X(xbox_xsts) X(minecraft_services)                 \
  X(microsoft_client_id) X(curseforge_api_key)                                            \
  X(updater_host) X(updater_owner) X(updater_public_key) /* empty: no update check */     \
  /* How the Xbox Live requests name the services: "SiteName" of the user */              \
  /* authentication and the two "RelyingParty" values. */                                 \
  X(xbox_site_name) X(xbox_relying_party) X(minecraft_relying_party)
// clang-format on

struct Services {
#define VELMORA_SERVICE_MEMBER(key) std::string key = defaults::key;
  VELMORA_SERVICE_TEXTS(VELMORA_SERVICE_MEMBER)
#undef VELMORA_SERVICE_MEMBER
  std::vector<std::string> java_roots = {"/usr/lib/jvm", "/usr/java", "/opt/java"};

  // The built-in defaults.
  static Services defaults() { return {}; }
};

// The defaults overridden by "services.json" in `config_dir`, when that file
// exists and is a valid JSON object; an unreadable or invalid file (one that is
// no regular file, such as a FIFO, or is past 16 MB among them) is ignored as
// a whole. Unknown keys are ignored.
Services load_services(const std::filesystem::path& config_dir);

}  // namespace velmora::services
