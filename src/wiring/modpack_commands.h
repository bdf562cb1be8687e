// The page's Modrinth modpack commands: search, versions, install, custom
// modpacks and their content items.
#pragma once

#include "bridge/command.h"

namespace velmora::wiring {

void register_modpack_commands(bridge::Registry& registry);

}  // namespace velmora::wiring
