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

struct Services {
  std::string game_meta = defaults::game_meta;
  std::string game_libraries = defaults::game_libraries;
  std::string game_assets = defaults::game_assets;
  std::string maven_central = defaults::maven_central;  // with the final "/"
  std::string fabric_meta = defaults::fabric_meta;
  std::string quilt_meta = defaults::quilt_meta;
  std::string forge_maven = defaults::forge_maven;
  std::string neoforge_maven = defaults::neoforge_maven;
  std::string modrinth_api = defaults::modrinth_api;
  std::string curseforge_api = defaults::curseforge_api;
  std::string github_api = defaults::github_api;
  std::string github_uploads = defaults::github_uploads;
  std::string github_web = defaults::github_web;
  std::string microsoft_login = defaults::microsoft_login;
  std::string xbox_user_auth = defaults::xbox_user_auth;
  std::string xbox_xsts = defaults::xbox_xsts;
  std::string minecraft_services = defaults::minecraft_services;
  std::string microsoft_client_id = defaults::microsoft_client_id;
  std::string curseforge_api_key = defaults::curseforge_api_key;
  std::string updater_host = defaults::updater_host;
  std::string updater_owner = defaults::updater_owner;
  std::string updater_public_key = defaults::updater_public_key;  // empty: no update check
  std::vector<std::string> java_roots = {"/usr/lib/jvm", "/usr/java", "/opt/java"};
  // How the Xbox Live requests name the services: "SiteName" of the user
  // authentication and the two "RelyingParty" values.
  std::string xbox_site_name = defaults::xbox_site_name;
  std::string xbox_relying_party = defaults::xbox_relying_party;
  std::string minecraft_relying_party = defaults::minecraft_relying_party;

  // The built-in defaults.
  static Services defaults() { return {}; }
};

// The defaults overridden by "services.json" in `config_dir`, when that file
// exists and is a valid JSON object; an unreadable or invalid file is ignored
// as a whole. Unknown keys are ignored.
Services load_services(const std::filesystem::path& config_dir);

}  // namespace velmora::services
