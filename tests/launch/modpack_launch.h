// Playing an installed modpack through the harness, as the page does from
// Home in Modded mode: a game folder in the settings, an offline profile,
// then launch_game, waited for until the fake game has printed its arguments
// into the modpack folder's log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "launch/game_helpers.h"
#include "launch/game_log.h"
#include "support/harness_commands.h"

namespace velmora::test {

// The log's text once the game has started; "" (and a failed expectation)
// when the launch was refused or the game never printed.
inline std::string launch_modpack(const PortableHarness& harness, const std::string& version,
                                  const std::string& modpack_id, const std::filesystem::path& pack_dir) {
  answer_of(harness, "save_settings",
            {{"ramMb", 256}, {"gameDir", (harness.dir() / "game").string()}, {"githubToken", ""}});
  const nlohmann::json profile = answer_of(harness, "create_offline_profile", {{"username", "Alex"}});
  const HarnessRun launched =
      run_command(harness, "launch_game",
                  {{"profileId", profile["id"]}, {"version", version}, {"modpackId", modpack_id}});
  EXPECT_EQ(launched.status, 0) << launched.out;
  if (launched.status != 0) return "";
  const std::filesystem::path log = pack_dir / launch::stdout_log_name;
  const bool printed = eventually([&] { return file_contains(log, "arg="); });
  EXPECT_TRUE(printed) << log;
  return printed ? read_text(log) : "";
}

}  // namespace velmora::test
