// The version list's command for the page: `fetch_versions`.
#pragma once

#include "bridge/command.h"

namespace velmora::wiring {

void register_version_commands(bridge::Registry& registry);

}  // namespace velmora::wiring
