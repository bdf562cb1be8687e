/*
 * Registers the command that fetches the game's version list through the shared services and
 * answers it as JSON, or the error's text.
 */
#include "wiring/version_commands.h"

#include "app/app_state.h"
#include "versions/manifest.h"

namespace velmora::wiring {

void register_version_commands(bridge::Registry& registry) {
  registry.add("fetch_versions", [](bridge::Context& context, const bridge::Arguments&) -> bridge::Outcome {
    auto versions = versions::fetch_versions(context.state.env.services);
    if (!versions) return std::unexpected(versions.error().text());
    return versions::to_json(*versions);
  });
}

}  // namespace velmora::wiring
