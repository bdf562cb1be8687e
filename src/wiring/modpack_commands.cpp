/*
 * Answers the page's Modrinth commands. The searches and the version list call the API and write
 * the result as JSON. Commands that make a modpack pass the outcome to stored_new_modpack, which
 * adds the record to the store. Commands on an existing modpack first take a copy of its record,
 * do their work from that copy, then change the stored record by its id. A module error becomes
 * the text of the command's failure.
 */
#include "wiring/modpack_commands.h"

#include <algorithm>
#include <iterator>

#include "app/app_state.h"
#include "modpacks/content/content_items.h"
#include "modpacks/content/custom_modpack.h"
#include "modpacks/install/install_modpack.h"
#include "modpacks/modrinth/client.h"
#include "modpacks/store/store.h"
#include "wiring/modpack_outcomes.h"

namespace velmora::wiring {
namespace {

using bridge::Arguments;
using bridge::Context;
using bridge::Outcome;

// The project type is fixed to "modpack" and no game version or loader is given, so the query is
// the only choice the page makes here.
Outcome search_modpacks(Context& context, const Arguments& args) {
  auto hits = modpacks::search_modrinth(context.state.env.services.modrinth_api, args.text("query"),
                                        "modpack", std::nullopt, std::nullopt);
  if (!hits) return std::unexpected(hits.error().text());
  return json::write_as(*hits);
}

Outcome search_content(Context& context, const Arguments& args) {
  auto hits = modpacks::search_modrinth(context.state.env.services.modrinth_api, args.text("query"),
                                        args.text("projectType"), args.optional_text("gameVersion"),
                                        args.optional_text("loader"));
  if (!hits) return std::unexpected(hits.error().text());
  return json::write_as(*hits);
}

// Asks for the project's versions with neither optional filter set, then converts each one to the
// ModpackVersion form the page receives.
Outcome get_modpack_versions(Context& context, const Arguments& args) {
  auto versions = modpacks::fetch_project_versions(context.state.env.services.modrinth_api,
                                                   args.text("projectId"), std::nullopt, std::nullopt);
  if (!versions) return std::unexpected(versions.error().text());
  std::vector<modpacks::ModpackVersion> out;
  std::transform(versions->begin(), versions->end(), std::back_inserter(out),
                 modpacks::version_to_modpack_version);
  return json::write_as(out);
}

// The install runs first, as an argument, so the store is reached only with its finished result.
// The same unfinished tracker goes to the installer and, through the state, to the storing step
// that clears the folder's mark.
Outcome install_modpack(Context& context, const Arguments& args) {
  const app::Environment& env = context.state.env;
  return stored_new_modpack(
      context.state,
      modpacks::install_modpack(env.services, context.state.unfinished, context.window,
                                modpacks::InstallRequest{args.text("projectId"), args.text("title"),
                                                         args.optional_text("iconUrl")}));
}

Outcome create_custom_modpack(Context& context, const Arguments& args) {
  return stored_new_modpack(
      context.state,
      modpacks::create_custom_modpack(
          context.state.unfinished,
          modpacks::CustomModpackRequest{args.text("title"), args.text("gameVersion"), args.text("loader"),
                                         args.optional_text("loaderVersion")}));
}

// The record is looked up before the fetch, so an unknown modpack id fails without fetching
// anything.
Outcome add_item_to_modpack(Context& context, const Arguments& args) {
  const std::string& id = args.text("modpackId");
  const modpacks::AddItemRequest request{args.text("projectId"),
                                         args.text("projectType"),
                                         args.text("title"),
                                         args.optional_text("description"),
                                         args.optional_text("iconUrl"),
                                         args.optional_text("clientSide"),
                                         args.optional_text("serverSide")};
  auto modpack = found_modpack(context.state.modpacks, id);
  if (!modpack) return std::unexpected(modpack.error());
  const app::Environment& env = context.state.env;
  // The fetch works from the copy and may take a while. The id is passed on, not the copy, so the
  // item is added to the record as the store holds it afterwards.
  return stored_item(context.state.modpacks, env.data_dir, id,
                     modpacks::fetch_modrinth_item(env.services, env.data_dir, *modpack, request));
}

// Looks for missing side information using a copy of the record, then applies what was found to
// the stored one.
Outcome refresh_modpack_side_info(Context& context, const Arguments& args) {
  const std::string& id = args.text("modpackId");
  auto modpack = found_modpack(context.state.modpacks, id);
  if (!modpack) return std::unexpected(modpack.error());
  auto updates = modpacks::find_missing_sides(context.state.env.services.modrinth_api, *modpack);
  // With nothing to fill in, the copy is the answer and the store is not changed.
  if (updates.empty()) return modpacks::modpack_value(*modpack);
  return modpack_outcome(modpacks::apply_side_info(context.state.modpacks, id, updates));
}

}  // namespace

void register_modpack_commands(bridge::Registry& registry) {
  registry.add("search_modpacks", search_modpacks);
  registry.add("search_content", search_content);
  registry.add("get_modpack_versions", get_modpack_versions);
  registry.add("install_modpack", install_modpack);
  registry.add("create_custom_modpack", create_custom_modpack);
  registry.add("add_item_to_modpack", add_item_to_modpack);
  registry.add("refresh_modpack_side_info", refresh_modpack_side_info);
}

}  // namespace velmora::wiring
