// The chain that once cost a player a modpack folder, worlds and all: a start
// that reads "modpacks.json" as damaged (cut short here, as a crash or a full
// disk leaves a file written by another program), so that no record names
// the folder, then a start a day later and the end of that run, each as the
// launcher runs them. A test compares what lies below the modpacks folder
// before and after.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "support/temp_dir.h"

namespace velmora::test {

// Every file below `folder`, relative to it, "/" between the steps, sorted.
inline std::vector<std::string> files_below(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(folder).generic_string());
  std::sort(files.begin(), files.end());
  return files;
}

// Runs the chain on the folders of `env`; gives the files below the data
// folder's "modpacks" after it.
inline std::vector<std::string> files_after_damaged_store_starts(const app::Environment& env) {
  const std::filesystem::path store = env.config_dir / "modpacks.json";
  const std::string text = read_text(store);
  write_text(store, text.substr(0, text.size() / 2));
  const auto now = std::chrono::system_clock::now();
  (void)app::load_app_state(env, now);
  auto state = app::make_app_state(app::load_app_state(env, now + std::chrono::hours(25)));
  state->unfinished.end(state->modpacks, std::chrono::seconds(2));
  return files_below(env.data_dir / "modpacks");
}

}  // namespace velmora::test
