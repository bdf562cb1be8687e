#include "platform/services/services.h"

#include "platform/fs/files.h"
#include "platform/json/fields.h"

namespace velmora::services {

// Every key of "services.json" may be absent (its member keeps the default);
// a present key must hold the right kind, or the whole file is set aside.
const json::Table<Services>& json_table(json::For<Services>) {
  const auto setting = [](const char* key, auto member) -> json::Field<Services> {
    return json::field(key, member).otherwise_initialised();
  };
  static const json::Table<Services> table(
      "Services", {
                      setting("game_meta", &Services::game_meta),
                      setting("game_libraries", &Services::game_libraries),
                      setting("game_assets", &Services::game_assets),
                      setting("maven_central", &Services::maven_central),
                      setting("fabric_meta", &Services::fabric_meta),
                      setting("quilt_meta", &Services::quilt_meta),
                      setting("forge_maven", &Services::forge_maven),
                      setting("neoforge_maven", &Services::neoforge_maven),
                      setting("modrinth_api", &Services::modrinth_api),
                      setting("curseforge_api", &Services::curseforge_api),
                      setting("github_api", &Services::github_api),
                      setting("github_uploads", &Services::github_uploads),
                      setting("github_web", &Services::github_web),
                      setting("microsoft_login", &Services::microsoft_login),
                      setting("xbox_user_auth", &Services::xbox_user_auth),
                      setting("xbox_xsts", &Services::xbox_xsts),
                      setting("minecraft_services", &Services::minecraft_services),
                      setting("microsoft_client_id", &Services::microsoft_client_id),
                      setting("curseforge_api_key", &Services::curseforge_api_key),
                      setting("updater_host", &Services::updater_host),
                      setting("updater_owner", &Services::updater_owner),
                      setting("updater_public_key", &Services::updater_public_key),
                      setting("xbox_site_name", &Services::xbox_site_name),
                      setting("xbox_relying_party", &Services::xbox_relying_party),
                      setting("minecraft_relying_party", &Services::minecraft_relying_party),
                      setting("java_roots", &Services::java_roots),
                  });
  return table;
}

Services load_services(const std::filesystem::path& config_dir) {
  auto bytes = fs::read_file(config_dir / "services.json");
  if (!bytes) return Services::defaults();
  auto loaded = json::decode<Services>(*bytes);
  return loaded ? std::move(*loaded) : Services::defaults();
}

}  // namespace velmora::services
