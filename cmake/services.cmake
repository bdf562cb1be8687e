# Default endpoints and keys of the outside services, one line each. Each can be
# overridden at configure time (-DVELMORA_GAME_META=...) and at run time by
# "services.json"; each becomes one constant of the generated service_defaults.h.
set(velmora_service_defaults "")
function(velmora_service_default key value)
  string(TOUPPER "VELMORA_${key}" variable)
  set(${variable} "${value}" CACHE STRING "")
  set(velmora_service_defaults
      "${velmora_service_defaults}inline constexpr const char* ${key} = \"${${variable}}\";\n" PARENT_SCOPE)
endfunction()

velmora_service_default(game_meta "https://piston-meta.mojang.com")
velmora_service_default(game_libraries "https://libraries.minecraft.net")
velmora_service_default(game_assets "https://resources.download.minecraft.net")
velmora_service_default(maven_central "https://repo1.maven.org/maven2/")
velmora_service_default(fabric_meta "https://meta.fabricmc.net")
velmora_service_default(quilt_meta "https://meta.quiltmc.org")
velmora_service_default(forge_maven "https://maven.minecraftforge.net")
velmora_service_default(neoforge_maven "https://maven.neoforged.net")
velmora_service_default(modrinth_api "https://api.modrinth.com/v2")
velmora_service_default(curseforge_api "https://api.curseforge.com")
velmora_service_default(github_api "https://api.github.com")
velmora_service_default(github_uploads "https://uploads.github.com")
velmora_service_default(github_web "https://github.com")
velmora_service_default(microsoft_login "https://login.microsoftonline.com")
velmora_service_default(xbox_user_auth "https://user.auth.xboxlive.com")
velmora_service_default(xbox_xsts "https://xsts.auth.xboxlive.com")
velmora_service_default(minecraft_services "https://api.minecraftservices.com")
# The values the Xbox Live requests name the services by.
velmora_service_default(xbox_site_name "user.auth.xboxlive.com")
velmora_service_default(xbox_relying_party "http://auth.xboxlive.com")
velmora_service_default(minecraft_relying_party "rp://api.minecraftservices.com/")
velmora_service_default(microsoft_client_id "COLLE_TON_CLIENT_ID_AZURE_ICI")
velmora_service_default(curseforge_api_key "")
velmora_service_default(updater_host "https://github.com")
velmora_service_default(updater_owner "dravo")
# Empty until a release key exists: the update check is then off.
velmora_service_default(updater_public_key "")
set(VELMORA_FIXTURES_DIR "${PROJECT_SOURCE_DIR}/tests/fixtures" CACHE PATH "Real service documents used by the tests")

configure_file(${PROJECT_SOURCE_DIR}/cmake/service_defaults.h.in
               ${PROJECT_BINARY_DIR}/generated/service_defaults.h @ONLY)
include_directories(${PROJECT_BINARY_DIR}/generated)
