# Default endpoints and keys of the outside services. Each can be overridden at
# configure time (-DVELMORA_GAME_META=...) and at run time by "services.json".
set(VELMORA_GAME_META "https://piston-meta.mojang.com" CACHE STRING "")
set(VELMORA_GAME_LIBRARIES "https://libraries.minecraft.net" CACHE STRING "")
set(VELMORA_GAME_ASSETS "https://resources.download.minecraft.net" CACHE STRING "")
set(VELMORA_MAVEN_CENTRAL "https://repo1.maven.org/maven2/" CACHE STRING "")
set(VELMORA_FABRIC_META "https://meta.fabricmc.net" CACHE STRING "")
set(VELMORA_QUILT_META "https://meta.quiltmc.org" CACHE STRING "")
set(VELMORA_FORGE_MAVEN "https://maven.minecraftforge.net" CACHE STRING "")
set(VELMORA_NEOFORGE_MAVEN "https://maven.neoforged.net" CACHE STRING "")
set(VELMORA_MODRINTH_API "https://api.modrinth.com/v2" CACHE STRING "")
set(VELMORA_CURSEFORGE_API "https://api.curseforge.com" CACHE STRING "")
set(VELMORA_GITHUB_API "https://api.github.com" CACHE STRING "")
set(VELMORA_GITHUB_UPLOADS "https://uploads.github.com" CACHE STRING "")
set(VELMORA_GITHUB_WEB "https://github.com" CACHE STRING "")
set(VELMORA_MICROSOFT_LOGIN "https://login.microsoftonline.com" CACHE STRING "")
set(VELMORA_XBOX_USER_AUTH "https://user.auth.xboxlive.com" CACHE STRING "")
set(VELMORA_XBOX_XSTS "https://xsts.auth.xboxlive.com" CACHE STRING "")
set(VELMORA_MINECRAFT_SERVICES "https://api.minecraftservices.com" CACHE STRING "")
# The values the Xbox Live requests name the services by.
set(VELMORA_XBOX_SITE_NAME "user.auth.xboxlive.com" CACHE STRING "")
set(VELMORA_XBOX_RELYING_PARTY "http://auth.xboxlive.com" CACHE STRING "")
set(VELMORA_MINECRAFT_RELYING_PARTY "rp://api.minecraftservices.com/" CACHE STRING "")
set(VELMORA_MICROSOFT_CLIENT_ID "COLLE_TON_CLIENT_ID_AZURE_ICI" CACHE STRING "")
set(VELMORA_CURSEFORGE_API_KEY "" CACHE STRING "")
set(VELMORA_UPDATER_HOST "https://github.com" CACHE STRING "")
set(VELMORA_UPDATER_OWNER "dravo" CACHE STRING "")
# Empty until a release key exists: the update check is then off.
set(VELMORA_UPDATER_PUBLIC_KEY "" CACHE STRING "")
set(VELMORA_FIXTURES_DIR "${PROJECT_SOURCE_DIR}/tests/fixtures" CACHE PATH "Real service documents used by the tests")

configure_file(${PROJECT_SOURCE_DIR}/cmake/service_defaults.h.in
               ${PROJECT_BINARY_DIR}/generated/service_defaults.h @ONLY)
include_directories(${PROJECT_BINARY_DIR}/generated)
