// The shared-modpack commands: search, install, publish and update.
#pragma once

#include "bridge/command.h"

namespace velmora::wiring {

void register_sharing_commands(bridge::Registry& registry);

}  // namespace velmora::wiring
