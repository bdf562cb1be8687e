#include "wiring/register_all.h"

#include "app/commands.h"

namespace velmora {

bridge::Registry all_commands() {
  bridge::Registry registry;
  register_store_commands(registry);
  return registry;
}

}  // namespace velmora
