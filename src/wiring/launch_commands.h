// The launch command of the bridge:
//
//   launch_game(profileId, version, modpackId?) -> null once the game has
//   started and survived its watch; otherwise the French reason.
#pragma once

#include "bridge/command.h"
#include "launch/launch_game.h"

namespace velmora::wiring {

void register_launch_commands(bridge::Registry& registry, launch::LaunchOptions options = {});

}  // namespace velmora::wiring
