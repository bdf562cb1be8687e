/*
 * Names the work folder of an install, builds the download addresses for its loader, and loads and
 * saves the state file in that folder. Folder names are checked part by part before they are
 * joined, while address parts are encoded instead. Reading the state gives nothing on any failure,
 * whereas writing it reports what went wrong.
 */
#include "forge_install/work_folder.h"

#include "platform/fs/files.h"
#include "platform/fs/regular_file.h"
#include "platform/fs/safe_path.h"
#include "platform/http/url.h"

namespace velmora::forge_install {

namespace {

constexpr const char* state_file = "state.json";

}  // namespace

const json::Table<InstallState>& json_table(json::For<InstallState>) {
  static const json::Table<InstallState> table(
      "InstallState", {
                          json::field("minecraft", &InstallState::minecraft),
                          json::field("loader", &InstallState::loader),
                          json::field("loader_version", &InstallState::loader_version),
                          json::field("state", &InstallState::state),
                      });
  return table;
}

std::expected<std::string_view, ForgeInstallError> checked_name(std::string_view value) {
  // The returned view points into the caller's text, so it is valid no longer than that text.
  if (fs::is_safe_component(value)) return value;
  return std::unexpected(
      ForgeInstallError::parse("nom refusé, il sortirait de son dossier: \"" + std::string(value) + "\""));
}

std::expected<std::filesystem::path, ForgeInstallError> forge_work_dir(const std::filesystem::path& game_dir,
                                                                       std::string_view loader,
                                                                       std::string_view game_version,
                                                                       std::string_view loader_version) {
  // Each part is checked by itself before joining, and the first refused one ends the call.
  // "forge", "1.20.1" and "47.2.0" give forge_cache/forge-1.20.1-47.2.0 below the game folder.
  for (std::string_view value : {loader, game_version, loader_version})
    if (auto name = checked_name(value); !name) return std::unexpected(name.error());
  std::string folder =
      std::string(loader) + "-" + std::string(game_version) + "-" + std::string(loader_version);
  return game_dir / "forge_cache" / folder;
}

std::string installer_url(const services::Services& services, std::string_view loader,
                          std::string_view game_version, std::string_view loader_version) {
  // Versions are encoded as single address components, so a reserved character in one cannot
  // change the path's structure.
  const std::string version = http::encode_component(loader_version);
  if (loader == "neoforge")
    return services.neoforge_maven + "/releases/net/neoforged/neoforge/" + version + "/neoforge-" + version +
           "-installer.jar";
  // Any loader name other than "neoforge" takes this form, which puts the game version in front:
  // "1.20.1" and "47.2.0" give forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar. The NeoForge
  // form above uses the loader version alone.
  const std::string both = http::encode_component(game_version) + "-" + version;
  return services.forge_maven + "/net/minecraftforge/forge/" + both + "/forge-" + both + "-installer.jar";
}

std::string default_repository(const services::Services& services, std::string_view loader) {
  // Both results end in a slash, so a relative library path can be appended directly. The loader
  // test matches the one in installer_url, and the two must stay in step.
  if (loader == "neoforge") return services.neoforge_maven + "/releases/";
  return services.forge_maven + "/";
}

std::string legacy_repository(const services::Services& services) { return services.game_libraries + "/"; }

// A missing or unreadable file and a text that does not decode all give the same empty result, so
// a caller cannot tell a first install from a damaged state file.
std::optional<InstallState> read_install_state(const std::filesystem::path& work_dir) {
  auto text = fs::read_document_file(work_dir / state_file);
  if (!text) return std::nullopt;
  auto state = json::decode<InstallState>(*text);
  if (!state) return std::nullopt;
  return std::move(*state);
}

std::string install_state_text(const InstallState& state) { return json::pretty(json::write_as(state)); }

std::expected<void, ForgeInstallError> write_install_state(const std::filesystem::path& work_dir,
                                                           const InstallState& state) {
  std::string text;
  // Building the text can throw; catching it here lets callers handle this failure through the
  // returned error, like a failed write. Nothing has been written at that point, so an existing
  // state file is left as it was.
  try {
    text = install_state_text(state);
  } catch (const std::exception& error) {
    return std::unexpected(
        ForgeInstallError::parse(std::string("échec sérialisation state.json: ") + error.what()));
  }
  if (auto written = fs::write_file_atomic(work_dir / state_file, text); !written)
    return std::unexpected(ForgeInstallError::disk(written.error()));
  return {};
}

}  // namespace velmora::forge_install
