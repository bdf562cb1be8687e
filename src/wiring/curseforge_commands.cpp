/*
 * Connects four bridge commands to the CurseForge side of the modpacks code: each handler reads
 * its named arguments, makes the call and gives back a value or an error text. A search answers
 * its hits directly. The other three hand their result, good or bad, to shared helpers that store
 * it and form the answer. Adding an item needs a modpack that is already stored, while import and
 * install produce a new one.
 */
#include "wiring/curseforge_commands.h"

#include "app/app_state.h"
#include "modpacks/curseforge/archive_sources.h"
#include "modpacks/curseforge/client.h"
#include "modpacks/curseforge/items.h"
#include "modpacks/store/store.h"
#include "wiring/modpack_outcomes.h"

namespace velmora::wiring {
namespace {

using bridge::Arguments;
using bridge::Context;
using bridge::Outcome;

modpacks::CurseForgeApi curseforge_api(const Context& context) {
  return modpacks::curseforge_api(context.state.env.services);
}

Outcome search_curseforge_content(Context& context, const Arguments& args) {
  auto hits =
      modpacks::search_curseforge(curseforge_api(context), args.text("query"), args.text("projectType"),
                                  args.optional_text("gameVersion"), args.optional_text("loader"));
  if (!hits) return std::unexpected(hits.error().text());
  return json::write_as(*hits);
}

Outcome add_curseforge_item_to_modpack(Context& context, const Arguments& args) {
  // The id arrives as text and is parsed first, so a malformed one is refused before any lookup or
  // fetch.
  const auto project_id = modpacks::parse_curseforge_id(args.text("projectId"));
  if (!project_id) return std::unexpected(modpacks::ModpackError::invalid_curseforge_id().text());
  const std::string& id = args.text("modpackId");
  // Filled by position, so the order here must follow the order of the struct's members.
  const modpacks::CurseForgeItemRequest request{*project_id, args.text("projectType"), args.text("title"),
                                                args.optional_text("description"),
                                                args.optional_text("iconUrl")};
  // Looked up before the fetch, so an unknown modpack costs no request. Its error is passed on as
  // it is, without the text() call the other errors need.
  auto modpack = found_modpack(context.state.modpacks, id);
  if (!modpack) return std::unexpected(modpack.error());
  const app::Environment& env = context.state.env;
  // The fetch is an argument, so it has ended before stored_item() begins, and its failure is
  // handled there too.
  return stored_item(context.state.modpacks, env.data_dir, id,
                     modpacks::fetch_curseforge_item(env.services, env.data_dir, *modpack, request));
}

Outcome import_curseforge_modpack(Context& context, const Arguments& args) {
  const app::Environment& env = context.state.env;
  // As above, the import is complete or has failed before stored_new_modpack() starts. Import and
  // install share the same `unfinished` state.
  return stored_new_modpack(context.state,
                            modpacks::import_curseforge_modpack(env.services, context.state.unfinished,
                                                                context.window, args.text("zipPath")));
}

Outcome install_curseforge_modpack(Context& context, const Arguments& args) {
  const app::Environment& env = context.state.env;
  return stored_new_modpack(context.state,
                            modpacks::install_curseforge_modpack(
                                env.services, context.state.unfinished, context.window,
                                modpacks::CurseForgeInstallRequest{args.text("projectId"), args.text("title"),
                                                                   args.optional_text("iconUrl")}));
}

}  // namespace

void register_curseforge_commands(bridge::Registry& registry) {
  // These names are what callers of the bridge use, so renaming one breaks them even though the
  // code still builds.
  registry.add("search_curseforge_content", search_curseforge_content);
  registry.add("import_curseforge_modpack", import_curseforge_modpack);
  registry.add("install_curseforge_modpack", install_curseforge_modpack);
  registry.add("add_curseforge_item_to_modpack", add_curseforge_item_to_modpack);
}

}  // namespace velmora::wiring
