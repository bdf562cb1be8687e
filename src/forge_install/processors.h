// The install steps of a modern installer: each client-side processor of the
// profile runs as a child Java process, one at a time, in list order.
//
// Before the first step the run sets six values of its own in the data map
// (replacing the profile's): SIDE = "client", MINECRAFT_JAR, MINECRAFT_VERSION,
// ROOT (the game folder), INSTALLER and LIBRARY_DIR.
//
// For each processor at position p of n (all processors counted):
//   - passed over silently unless it has no "sides" or lists "client";
//   - progress "Étape d'installation du modloader {p+1}/{n}...";
//   - not run (no jar fetched, no log) when it declares "outputs" and each
//     of them is there with its SHA-1 already;
//   - its jar made present, then its classpath jars all at once (one job
//     list, libraries.h; a classpath coordinate without a library path is
//     left out; a jar coordinate without one fails with "coordonnée de
//     processor invalide: {jar}");
//   - java -cp {jar}:{classpath...} {Main-Class} {args...}, every argument
//     with its "{KEY}" data references filled, then its "[g:a:v]" artifact
//     reference resolved; argv only, no shell;
//   - "processors/processor-{p}.log" = stdout + "\n--- stderr ---\n" + stderr;
//   - an exit other than 0 fails the step (StepFailed with the jar, and the
//     code or "signal N"); a process past the time limit is killed and fails
//     its step with an unknown code; one that cannot start is a disk error;
//   - after an exit 0, every file it declares in "outputs" must be there
//     with its SHA-1 (step_outputs.h), or the step fails (bad_output naming
//     the jar and the file) and a file of other bytes is removed.
// The first failure ends the run; logs of the steps that ran stay.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "forge_install/data_map.h"
#include "forge_install/error.h"
#include "forge_install/libraries.h"
#include "forge_install/modern_profile.h"
#include "progress/progress.h"

namespace velmora::forge_install {

// Everything one run of the processors shares.
struct ProcessorRun {
  const LibraryContext* libraries = nullptr;  // libraries folder, repository, pool, installer
  std::filesystem::path game_dir;
  std::filesystem::path work_dir;  // holds "processors" (the logs)
  std::filesystem::path installer_path;
  std::filesystem::path client_jar;
  std::string game_version;
  const std::vector<ForgeLibrary>* profile_libraries = nullptr;
  std::filesystem::path java;
  progress::Window window;
  std::chrono::milliseconds time_limit = std::chrono::minutes(10);
};

// Replaces every "{KEY}" of the map's keys, each key applied once in the
// map's order, left to right; unknown keys stay as written.
std::string substitute_data_refs(std::string_view text, const DataMap& data);

// The six values the run sets itself.
void add_run_values(DataMap& data, const ProcessorRun& run);

// One processor's arguments after "-cp ... Main", fully resolved.
std::expected<std::vector<std::string>, ForgeInstallError> processor_arguments(
    const ProcessorRun& run, const ProcessorEntry& processor, const DataMap& data);

// The whole command of one processor, its libraries made present.
std::expected<std::vector<std::string>, ForgeInstallError> processor_command(const ProcessorRun& run,
                                                                             const ProcessorEntry& processor,
                                                                             const DataMap& data);

std::expected<void, ForgeInstallError> run_install_processors(const ProcessorRun& run,
                                                              const std::vector<ProcessorEntry>& processors,
                                                              DataMap data);

}  // namespace velmora::forge_install
