#include "wiring/register_all.h"

#include "wiring/auth_commands.h"
#include "wiring/curseforge_commands.h"
#include "wiring/launch_commands.h"
#include "wiring/loader_commands.h"
#include "wiring/modpack_commands.h"
#include "wiring/store_commands.h"
#include "wiring/velmora_commands.h"
#include "wiring/version_commands.h"

namespace velmora {

bridge::Registry all_commands() {
  bridge::Registry registry;
  register_store_commands(registry);
  auth::register_auth_commands(registry);
  launch::register_launch_commands(registry);
  versions::register_version_commands(registry);
  register_loader_commands(registry);
  register_modpack_commands(registry);
  register_curseforge_commands(registry);
  sharing::register_velmora_commands(registry);
  return registry;
}

}  // namespace velmora
