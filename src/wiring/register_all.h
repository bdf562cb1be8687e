// Every command body the core has, registered by name.
#pragma once

#include "bridge/command.h"

namespace velmora::wiring {

bridge::Registry all_commands();

}  // namespace velmora::wiring
