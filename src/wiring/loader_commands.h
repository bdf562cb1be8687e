// The page's two loader-list commands: `get_loaders_for_version` and
// `get_loader_versions`.
#pragma once

#include "bridge/command.h"

namespace velmora::wiring {

void register_loader_commands(bridge::Registry& registry);

}  // namespace velmora::wiring
