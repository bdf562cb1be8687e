/*
 * Exposes the loader lists to the page. Both handlers pass the requested game version to the
 * loaders module with the shared services and answer its strings as a JSON array.
 */
#include "wiring/loader_commands.h"

#include "app/app_state.h"
#include "errors/forms.h"
#include "loaders/version_lists.h"

namespace velmora::wiring {

namespace {

// Starts from an explicit array, so an empty list still answers an array.
json::Value string_array(const std::vector<std::string>& texts) {
  json::Value array = json::Value::array();
  for (const std::string& text : texts) array.push_back(text);
  return array;
}

}  // namespace

void register_loader_commands(bridge::Registry& registry) {
  registry.add("get_loaders_for_version",
               [](bridge::Context& context, const bridge::Arguments& args) -> bridge::Outcome {
                 return string_array(
                     loaders::loaders_for_version(context.state.env.services, args.text("gameVersion")));
               });
  // Unlike the lookup above, this one can fail; its error text goes through errors::network before
  // the page gets it.
  registry.add("get_loader_versions",
               [](bridge::Context& context, const bridge::Arguments& args) -> bridge::Outcome {
                 auto versions = loaders::loader_versions(context.state.env.services,
                                                          args.text("gameVersion"), args.text("loader"));
                 if (!versions) return std::unexpected(errors::network(versions.error().text()));
                 return string_array(*versions);
               });
}

}  // namespace velmora::wiring
