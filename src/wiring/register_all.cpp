/*
 * Builds the bridge's command table by passing one registry through each group's register
 * function, then returns it by value.
 */
#include "wiring/register_all.h"

#include "wiring/auth_commands.h"
#include "wiring/curseforge_commands.h"
#include "wiring/launch_commands.h"
#include "wiring/loader_commands.h"
#include "wiring/modpack_commands.h"
#include "wiring/sharing_commands.h"
#include "wiring/store_commands.h"
#include "wiring/version_commands.h"

namespace velmora::wiring {

// The launch group is registered without explicit options, so launch_game runs with a
// default-constructed LaunchOptions.
bridge::Registry all_commands() {
  bridge::Registry registry;
  register_store_commands(registry);
  register_auth_commands(registry);
  register_launch_commands(registry);
  register_version_commands(registry);
  register_loader_commands(registry);
  register_modpack_commands(registry);
  register_curseforge_commands(registry);
  register_sharing_commands(registry);
  return registry;
}

}  // namespace velmora::wiring
