// The synchronous commands on the stores: profiles, settings and installed
// modpacks. Each answers a JSON value, or the French text of the store save
// that failed ("erreur disque: ..."); a missing profile, modpack or item is
// no failure.
#pragma once

#include "bridge/command.h"

namespace velmora::wiring {

void register_store_commands(bridge::Registry& registry);

}  // namespace velmora::wiring
