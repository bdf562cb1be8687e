// The shared-modpack commands: search, install, publish and update.
#pragma once

#include "bridge/command.h"

namespace velmora::sharing {

void register_velmora_commands(bridge::Registry& registry);

}  // namespace velmora::sharing
