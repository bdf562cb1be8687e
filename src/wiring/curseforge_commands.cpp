#include "wiring/curseforge_commands.h"

#include "app/app_state.h"
#include "modpacks/curseforge/client.h"
#include "modpacks/curseforge/import_commands.h"
#include "modpacks/curseforge/items.h"
#include "modpacks/store/store.h"

namespace velmora {
namespace {

using bridge::Arguments;
using bridge::Context;
using bridge::Outcome;

modpacks::CurseForgeApi curseforge_api(const Context& context) {
  const Services& services = context.state.env.services;
  return modpacks::CurseForgeApi{services.curseforge_api, services.curseforge_api_key};
}

Outcome search_curseforge_content(Context& context, const Arguments& args) {
  auto hits =
      modpacks::search_curseforge(curseforge_api(context), args.text("query"), args.text("projectType"),
                                  args.optional_text("gameVersion"), args.optional_text("loader"));
  if (!hits) return std::unexpected(hits.error().text());
  return json::write_as(*hits);
}

Outcome add_curseforge_item_to_modpack(Context& context, const Arguments& args) {
  const modpacks::CurseForgeItemRequest request{args.text("modpackId"),
                                                args.text("projectId"),
                                                args.text("projectType"),
                                                args.text("title"),
                                                args.optional_text("description"),
                                                args.optional_text("iconUrl")};
  auto modpack = modpacks::add_curseforge_item_to_modpack(context.state, request);
  if (!modpack) return std::unexpected(modpack.error());
  return modpacks::modpack_value(*modpack);
}

Outcome import_outcome(const std::expected<modpacks::CurseForgeImportOutcome, std::string>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return modpacks::outcome_value(*outcome);
}

Outcome import_curseforge_modpack(Context& context, const Arguments& args) {
  return import_outcome(
      modpacks::import_curseforge_modpack(context.state, context.window, args.text("zipPath")));
}

Outcome install_curseforge_modpack(Context& context, const Arguments& args) {
  return import_outcome(modpacks::install_curseforge_modpack(
      context.state, context.window,
      modpacks::CurseForgeInstallRequest{args.text("projectId"), args.text("title"),
                                         args.optional_text("iconUrl")}));
}

}  // namespace

void register_curseforge_commands(bridge::Registry& registry) {
  registry.add("search_curseforge_content", search_curseforge_content);
  registry.add("import_curseforge_modpack", import_curseforge_modpack);
  registry.add("install_curseforge_modpack", install_curseforge_modpack);
  registry.add("add_curseforge_item_to_modpack", add_curseforge_item_to_modpack);
}

}  // namespace velmora
