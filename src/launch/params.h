// What the launch hands the game start (its failures: launch/error.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/records.h"

namespace velmora::launch {

struct LaunchParams {
  app::Profile profile;
  std::string version_id;
  std::string main_class;
  std::vector<std::filesystem::path> classpath;  // in classpath order
  std::filesystem::path assets_dir;
  std::string asset_index_id;
  // An old game's assets by name: its "--assetsDir" and "${game_assets}"
  // instead of `assets_dir`; none for an index read by digest.
  std::optional<std::filesystem::path> named_assets_dir;
  std::filesystem::path natives_dir;
  std::filesystem::path java_path;              // a full path, or the bare name "java"
  std::filesystem::path game_dir;               // shared: versions, libraries, assets
  std::filesystem::path working_dir;            // where the game runs and its logs go
  std::optional<std::string> logging_argument;  // the version's log configuration, as given
  std::vector<std::string> extra_jvm_args;      // the loader's, may hold "${key}"
  std::vector<std::string> extra_game_args;     // the loader's, may hold "${key}"
  // An old document's "minecraftArguments": its leading words come before the
  // fixed game arguments, its options that they lack follow them (see
  // legacy_options.h).
  std::optional<std::string> game_arguments_template;
  std::uint32_t ram_mb = 4096;
};

}  // namespace velmora::launch
