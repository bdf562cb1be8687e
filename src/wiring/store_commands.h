// The synchronous commands on the stores: profiles, settings and installed
// modpacks. None fails: each answers a JSON value.
#pragma once

#include "bridge/command.h"

namespace velmora::wiring {

void register_store_commands(bridge::Registry& registry);

}  // namespace velmora::wiring
