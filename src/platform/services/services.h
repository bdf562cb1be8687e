// Every outside endpoint and key the launcher talks to, in one value.
//
// Defaults are the public hosts (built in from CMake cache variables). An
// optional "services.json" in the configuration folder overrides any of them
// (a mirror, or a loopback server in tests); it is read, never written. Every
// client takes its Services as a parameter.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "service_defaults.h"

namespace velmora {

struct Services {
  std::string game_meta;           // https://piston-meta.mojang.com
  std::string game_libraries;      // https://libraries.minecraft.net
  std::string game_assets;         // https://resources.download.minecraft.net
  std::string maven_central;       // https://repo1.maven.org/maven2/ (with the final "/")
  std::string fabric_meta;         // https://meta.fabricmc.net
  std::string quilt_meta;          // https://meta.quiltmc.org
  std::string forge_maven;         // https://maven.minecraftforge.net
  std::string neoforge_maven;      // https://maven.neoforged.net
  std::string modrinth_api;        // https://api.modrinth.com/v2
  std::string curseforge_api;      // https://api.curseforge.com
  std::string github_api;          // https://api.github.com
  std::string github_uploads;      // https://uploads.github.com
  std::string github_web;          // https://github.com
  std::string microsoft_login;     // https://login.microsoftonline.com
  std::string xbox_user_auth;      // https://user.auth.xboxlive.com
  std::string xbox_xsts;           // https://xsts.auth.xboxlive.com
  std::string minecraft_services;  // https://api.minecraftservices.com
  std::string microsoft_client_id;
  std::string curseforge_api_key;
  std::string updater_host;
  std::string updater_owner;
  std::string updater_public_key;  // empty: no update check
  std::vector<std::string> java_roots;  // /usr/lib/jvm, /usr/java, /opt/java
  // How the Xbox Live requests name the services: "SiteName" of the user
  // authentication and the two "RelyingParty" values.
  std::string xbox_site_name = defaults::xbox_site_name;                    // user.auth.xboxlive.com
  std::string xbox_relying_party = defaults::xbox_relying_party;            // http://auth.xboxlive.com
  std::string minecraft_relying_party = defaults::minecraft_relying_party;  // rp://api.minecraftservices.com/

  // The built-in defaults.
  static Services defaults();
};

// The defaults overridden by "services.json" in `config_dir`, when that file
// exists and is a valid JSON object; an unreadable or invalid file is ignored
// as a whole. Unknown keys are ignored.
Services load_services(const std::filesystem::path& config_dir);

}  // namespace velmora
