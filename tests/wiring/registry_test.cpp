// The command table and the registered bodies name the same commands: a
// command of the table without a body would only be found missing when the
// page calls it ("command ... not found").
#include <gtest/gtest.h>

#include "bridge/command.h"
#include "wiring/register_all.h"

namespace velmora::wiring {
namespace {

TEST(AllCommands, EveryCommandOfTheTableHasABody) {
  const bridge::Registry registry = all_commands();
  for (const bridge::CommandSpec& spec : bridge::command_table())
    EXPECT_NE(registry.find(spec.name), nullptr) << spec.name;
}

}  // namespace
}  // namespace velmora::wiring
