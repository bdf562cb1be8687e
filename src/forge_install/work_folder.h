// Where one Forge or NeoForge install keeps its work, where its installer
// comes from, and the record of a finished install.
//
// Work folder: {game}/forge_cache/{loader}-{game version}-{loader version},
// holding "installer.jar" (as downloaded), "extracted" (files taken out of
// the installer), "processors" (step logs) and "state.json", written last:
//
//   {
//     "minecraft": "1.20.1",
//     "loader": "forge",
//     "loader_version": "47.2.0",
//     "state": "completed"
//   }
//
// (no line feed after the brace). Reading needs all four texts; other keys
// are ignored; only "state" is consulted.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "forge_install/error.h"
#include "platform/json/fields.h"
#include "platform/services/services.h"

namespace velmora::forge_install {

struct InstallState {
  std::string minecraft;
  std::string loader;
  std::string loader_version;
  std::string state;  // "completed"

  bool completed() const { return state == "completed"; }
};

const json::Table<InstallState>& json_table(json::For<InstallState>);

// `value` when it can stand as one file or folder name (no separator, no
// "..", not empty); otherwise a parse error naming it, before anything is
// written at the path it would give.
std::expected<std::string_view, ForgeInstallError> checked_name(std::string_view value);

// The work folder; each of the three values must be a checked name.
std::expected<std::filesystem::path, ForgeInstallError> forge_work_dir(const std::filesystem::path& game_dir,
                                                                       std::string_view loader,
                                                                       std::string_view game_version,
                                                                       std::string_view loader_version);

// "neoforge": {neoforge_maven}/releases/net/neoforged/neoforge/{v}/neoforge-{v}-installer.jar
// any other: {forge_maven}/net/minecraftforge/forge/{g}-{v}/forge-{g}-{v}-installer.jar
// The versions are percent-encoded as path segments.
std::string installer_url(const services::Services& services, std::string_view loader,
                          std::string_view game_version, std::string_view loader_version);

// The repository libraries fall back to: "{neoforge_maven}/releases/" for
// "neoforge", "{forge_maven}/" otherwise.
std::string default_repository(const services::Services& services, std::string_view loader);
// The game's libraries service, for the libraries of older installers: "{game_libraries}/".
std::string legacy_repository(const services::Services& services);

// None when "state.json" is absent, unreadable or not a valid state.
std::optional<InstallState> read_install_state(const std::filesystem::path& work_dir);
// Writes "state.json" atomically.
std::expected<void, ForgeInstallError> write_install_state(const std::filesystem::path& work_dir,
                                                           const InstallState& state);
// The stored form above.
std::string install_state_text(const InstallState& state);

}  // namespace velmora::forge_install
