// What the launch hands the game start, and how the start can fail.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/records.h"
#include "platform/process/exit_status.h"

namespace velmora::launch {

struct LaunchParams {
  Profile profile;
  std::string version_id;
  std::string main_class;
  std::vector<std::filesystem::path> classpath;  // in classpath order
  std::filesystem::path assets_dir;
  std::string asset_index_id;
  std::filesystem::path natives_dir;
  std::filesystem::path java_path;  // a full path, or the bare name "java"
  std::filesystem::path game_dir;   // shared: versions, libraries, assets
  std::filesystem::path working_dir;  // where the game runs and its logs go
  std::optional<std::string> logging_argument;  // the version's log configuration, as given
  std::vector<std::string> extra_jvm_args;   // the loader's, may hold "${key}"
  std::vector<std::string> extra_game_args;  // the loader's, may hold "${key}"
  std::uint32_t ram_mb = 4096;
};

struct LaunchError {
  enum class Kind { spawn, exited_early };
  Kind kind = Kind::spawn;
  std::string cause;           // spawn: the system's text
  process::ExitStatus status;  // exited_early
  std::string output;          // exited_early: the error log, or the output log when that is blank

  //   spawn         "erreur au lancement du processus: {cause}"
  //   exited_early  "le jeu a quitté immédiatement après le lancement (code {1 | signal 9}). Sortie Java :\n{output}"
  std::string text() const;
};

}  // namespace velmora::launch
