/*
 * Answers the shared-modpack commands. Search only reads; install makes a new record and hands it
 * to stored_new_modpack. Publish and update copy the stored record, do the long work from that
 * copy, then apply the result to the current record inside the store's change call.
 */
#include "wiring/sharing_commands.h"

#include "app/app_state.h"
#include "modpacks/sharing/publish.h"
#include "modpacks/sharing/search_install.h"
#include "modpacks/sharing/update.h"
#include "modpacks/store/store.h"
#include "wiring/modpack_outcomes.h"

namespace velmora::wiring {

namespace {

bridge::Outcome search(bridge::Context& context, const bridge::Arguments& args) {
  auto results = modpacks::sharing::search_velmora_modpacks(context.state.env.services, args.text("query"));
  if (!results) return std::unexpected(results.error().text());
  return json::write_as(*results);
}

bridge::Outcome install(bridge::Context& context, const bridge::Arguments& args) {
  const modpacks::sharing::InstallRequest request{args.text("projectId"), args.text("title"),
                                                  args.optional_text("iconUrl")};
  return stored_new_modpack(context.state,
                            modpacks::sharing::install_velmora_modpack(context.state.env.services,
                                                                       context.state.unfinished, request));
}

// An unknown modpack id is answered before the settings are read or anything is published.
bridge::Outcome publish(bridge::Context& context, const bridge::Arguments& args) {
  const std::string& id = args.text("modpackId");
  auto record = found_modpack(context.state.modpacks, id);
  if (!record) return std::unexpected(record.error());
  // Works on a copy of the settings, so they are not held locked while the publish runs.
  const std::string token = context.state.settings.copy().github_token;
  auto published = modpacks::sharing::publish_to_github(context.state.env.services,
                                                        context.state.env.data_dir, *record, token);
  if (!published) return std::unexpected(published.error().text());
  // Only the publish's own results are applied to the current record. Writing the earlier copy
  // back would lose changes made to the modpack in the meantime.
  return modpack_outcome(context.state.modpacks.change(id, [&](modpacks::InstalledModpack& current) {
    published->apply_to(current);
    return true;
  }));
}

bridge::Outcome update(bridge::Context& context, const bridge::Arguments& args) {
  const std::string& id = args.text("modpackId");
  modpacks::ModpackStore& store = context.state.modpacks;
  auto record = found_modpack(store, id);
  if (!record) return std::unexpected(record.error());
  // Lets the update write into the modpack's folder only through while_stored, and returns false
  // when that call fails. The gate captures local variables by reference, so it must not be used
  // after this handler returns.
  const modpacks::sharing::FolderGate gate = [&](const std::function<void()>& write) {
    return store.while_stored(id, [&](const modpacks::InstalledModpack&) { write(); }).has_value();
  };
  auto updated = modpacks::sharing::update_velmora_modpack(context.state.env.services,
                                                           context.state.env.data_dir, *record, gate);
  if (!updated) return std::unexpected(updated.error().text());
  // Nothing new to apply: answered before the stored record is changed.
  if (updated->already_up_to_date) return modpacks::sharing::up_to_date_value();
  auto stored = store.change(id, [&](modpacks::InstalledModpack& current) {
    updated->apply_to(current);
    return true;
  });
  if (!stored) return std::unexpected(stored.error().text());
  // The answer joins what the update did with the record as it stands after the change.
  return modpacks::sharing::outcome_value(*updated, *stored);
}

}  // namespace

void register_sharing_commands(bridge::Registry& registry) {
  registry.add("search_velmora_modpacks", search);
  registry.add("install_velmora_modpack", install);
  registry.add("publish_velmora_modpack", publish);
  registry.add("check_and_update_velmora_modpack", update);
}

}  // namespace velmora::wiring
