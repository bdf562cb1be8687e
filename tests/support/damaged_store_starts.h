// The chains that once cost a player a modpack folder, worlds and all: a
// start that reads "modpacks.json" as damaged (cut short, as a crash or a
// full disk leaves a file written by another program, or as the test damages
// it), so that no record names the folder, then a start a day later and the
// end of that run, each as the launcher runs them; and the same with one save
// between the starts, which keeps the damaged file beside itself and writes a
// store that no longer holds its records. A test compares what lies below the
// modpacks folder before and after.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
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

// What a damage makes of the store file's text.
using StoreDamage = std::function<std::string(const std::string& text)>;
inline std::string cut_in_half(const std::string& text) { return text.substr(0, text.size() / 2); }

namespace detail {

// The two starts a day apart, `between` run on the first one's state, and
// the end of the second run; the files below "modpacks" after them.
inline std::vector<std::string> files_after_starts(const app::Environment& env, const StoreDamage& damage,
                                                   const std::function<void(app::AppState&)>& between) {
  const std::filesystem::path store = env.config_dir / "modpacks.json";
  write_text(store, damage(read_text(store)));
  const auto now = std::chrono::system_clock::now();
  between(*app::make_app_state(app::load_app_state(env, now)));
  auto state = app::make_app_state(app::load_app_state(env, now + std::chrono::hours(25)));
  state->unfinished.end(state->modpacks, std::chrono::seconds(2));
  return files_below(env.data_dir / "modpacks");
}

}  // namespace detail

// Runs the chain on the folders of `env`; gives the files below the data
// folder's "modpacks" after it.
inline std::vector<std::string> files_after_damaged_store_starts(const app::Environment& env) {
  return detail::files_after_starts(env, cut_in_half, [](app::AppState&) {});
}

// The chain with the store file damaged by `damage` and one save in the
// first run: a new record of its own, whose folder is none of the damaged
// file's.
inline std::vector<std::string> files_after_damaged_store_saved_over(const app::Environment& env,
                                                                     const StoreDamage& damage) {
  return detail::files_after_starts(env, damage, [&](app::AppState& state) {
    EXPECT_TRUE(state.modpacks.unreadable_file());
    modpacks::InstalledModpack later;
    later.id = "saved-later";
    later.mods_dir = (env.data_dir / "modpacks" / later.id).string();
    EXPECT_TRUE(state.modpacks.add(later));
    EXPECT_FALSE(state.modpacks.unreadable_file());
  });
}

}  // namespace velmora::test
