#include "platform/services/services.h"

#include "platform/fs/files.h"
#include "platform/json/json.h"
#include "service_defaults.h"

namespace velmora {

Services Services::defaults() {
  namespace d = velmora::defaults;
  Services s;
  s.game_meta = d::game_meta;
  s.game_libraries = d::game_libraries;
  s.game_assets = d::game_assets;
  s.maven_central = d::maven_central;
  s.fabric_meta = d::fabric_meta;
  s.quilt_meta = d::quilt_meta;
  s.forge_maven = d::forge_maven;
  s.neoforge_maven = d::neoforge_maven;
  s.modrinth_api = d::modrinth_api;
  s.curseforge_api = d::curseforge_api;
  s.github_api = d::github_api;
  s.github_uploads = d::github_uploads;
  s.github_web = d::github_web;
  s.microsoft_login = d::microsoft_login;
  s.xbox_user_auth = d::xbox_user_auth;
  s.xbox_xsts = d::xbox_xsts;
  s.minecraft_services = d::minecraft_services;
  s.microsoft_client_id = d::microsoft_client_id;
  s.curseforge_api_key = d::curseforge_api_key;
  s.updater_host = d::updater_host;
  s.updater_owner = d::updater_owner;
  s.updater_public_key = d::updater_public_key;
  s.java_roots = {"/usr/lib/jvm", "/usr/java", "/opt/java"};
  return s;
}

namespace {

using json::Node;
using json::Record;

// Every key is optional; a present key must hold the right kind, or the whole
// file is set aside.
Record<Services> overrides() {
  Record<Services> record("Services");
  const auto text = [&record](const char* key, std::string Services::*member) {
    record.optional(key, [member](const Node& n, Services& s) {
      return Record<Services>::assign(json::read_string(n), s.*member);
    });
  };
  text("game_meta", &Services::game_meta);
  text("game_libraries", &Services::game_libraries);
  text("game_assets", &Services::game_assets);
  text("maven_central", &Services::maven_central);
  text("fabric_meta", &Services::fabric_meta);
  text("quilt_meta", &Services::quilt_meta);
  text("forge_maven", &Services::forge_maven);
  text("neoforge_maven", &Services::neoforge_maven);
  text("modrinth_api", &Services::modrinth_api);
  text("curseforge_api", &Services::curseforge_api);
  text("github_api", &Services::github_api);
  text("github_uploads", &Services::github_uploads);
  text("github_web", &Services::github_web);
  text("microsoft_login", &Services::microsoft_login);
  text("xbox_user_auth", &Services::xbox_user_auth);
  text("xbox_xsts", &Services::xbox_xsts);
  text("minecraft_services", &Services::minecraft_services);
  text("microsoft_client_id", &Services::microsoft_client_id);
  text("curseforge_api_key", &Services::curseforge_api_key);
  text("updater_host", &Services::updater_host);
  text("updater_owner", &Services::updater_owner);
  text("updater_public_key", &Services::updater_public_key);
  text("xbox_site_name", &Services::xbox_site_name);
  text("xbox_relying_party", &Services::xbox_relying_party);
  text("minecraft_relying_party", &Services::minecraft_relying_party);
  record.optional("java_roots", [](const Node& n, Services& s) {
    return Record<Services>::assign(json::read_list<std::string>(n, json::read_string), s.java_roots);
  });
  return record;
}

}  // namespace

Services load_services(const std::filesystem::path& config_dir) {
  Services defaults = Services::defaults();
  auto bytes = fs::read_file(config_dir / "services.json");
  if (!bytes) return defaults;
  auto node = json::parse(*bytes);
  if (!node) return defaults;
  auto loaded = overrides().read(*node, defaults);
  return loaded ? std::move(*loaded) : defaults;
}

}  // namespace velmora
