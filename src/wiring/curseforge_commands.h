// The page's CurseForge commands: content search, modpack import and
// install, and content items.
#pragma once

#include "bridge/command.h"

namespace velmora::wiring {

void register_curseforge_commands(bridge::Registry& registry);

}  // namespace velmora::wiring
