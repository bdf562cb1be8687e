/*
 * Binds the page's launch request to launch::launch_game, which gets the options fixed when the
 * command was registered.
 */
#include "wiring/launch_commands.h"

namespace velmora::wiring {

void register_launch_commands(bridge::Registry& registry, launch::LaunchOptions options) {
  // The options are captured by value: the registry keeps the handler after this function and its
  // parameter are gone.
  registry.add("launch_game",
               [options](bridge::Context& ctx, const bridge::Arguments& args) -> bridge::Outcome {
                 const launch::LaunchRequest request{args.text("profileId"), args.text("version"),
                                                     args.optional_text("modpackId")};
                 auto launched = launch::launch_game(ctx.state, ctx.window, request, options);
                 if (!launched) return std::unexpected(launched.error().text());
                 return json::Value(nullptr);
               });
}

}  // namespace velmora::wiring
