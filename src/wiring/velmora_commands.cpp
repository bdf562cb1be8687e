/*
 * Answers search, install, publish and update for shared modpacks against a store that is locked
 * by hand. Publish and update take a copy through copy_modpack, work with no lock held, then lock
 * again in store_result to put the new record in place. Install appends its record under a short
 * lock of its own.
 */
#include "wiring/velmora_commands.h"

#include "app/app_state.h"
#include "modpacks/store/store.h"
#include "modpacks/sharing/publish.h"
#include "modpacks/sharing/search_install.h"
#include "modpacks/sharing/update.h"

namespace velmora::sharing {

namespace {

bridge::Outcome search(bridge::Context& context, const bridge::Arguments& args) {
  auto results = search_velmora_modpacks(context.state.env.services, args.text("query"));
  if (!results) return std::unexpected(results.error().text());
  return json::write_as(*results);
}

// The record is complete before the store is locked, so other commands on the store do not wait
// for the install.
bridge::Outcome install(bridge::Context& context, const bridge::Arguments& args) {
  const InstallRequest request{args.text("projectId"), args.text("title"), args.optional_text("iconUrl")};
  auto record = install_velmora_modpack(context.state.env.services,
                                        modpacks::modpacks_dir(context.state.env.data_dir), request);
  if (!record) return std::unexpected(record.error().text());
  {
    // The inner block releases the lock before the answer is built. The store gets a clone because
    // the record itself is still needed for that answer.
    auto store = context.state.modpacks.lock();
    store->modpacks.push_back(modpacks::clone_installed_modpack(*record));
    modpacks::save_modpacks(*store);
  }
  return modpacks::modpack_value(*record);
}

// The found pointer leads into the locked store, so the record is cloned before the lock ends with
// this function. An unknown id gives nullopt.
std::optional<InstalledModpack> copy_modpack(bridge::Context& context, const std::string& id) {
  auto store = context.state.modpacks.lock();
  const InstalledModpack* found = modpacks::find_modpack(*store, id);
  if (!found) return std::nullopt;
  return modpacks::clone_installed_modpack(*found);
}

// Takes the lock only for the replacement and returns the record that replace_modpack gives back,
// which the callers use for their answers.
std::expected<InstalledModpack, std::string> store_result(bridge::Context& context, InstalledModpack record) {
  auto store = context.state.modpacks.lock();
  auto stored = modpacks::replace_modpack(*store, std::move(record));
  if (!stored) return std::unexpected(stored.error().text());
  return std::move(*stored);
}

// Publishing gives back a whole record, which is moved into the store since nothing here reads it
// afterwards.
bridge::Outcome publish(bridge::Context& context, const bridge::Arguments& args) {
  auto record = copy_modpack(context, args.text("modpackId"));
  if (!record) return std::unexpected(modpacks::NotFound{}.text());
  const std::string token = context.state.settings.copy().github_token;
  auto published = publish_to_github(context.state.env.services, context.state.env.data_dir, *record, token);
  if (!published) return std::unexpected(published.error().text());
  auto stored = store_result(context, std::move(*published));
  if (!stored) return std::unexpected(stored.error());
  return modpacks::modpack_value(*stored);
}

// An unknown id, a failed update and an up-to-date modpack are each answered without replacing the
// stored record.
bridge::Outcome update(bridge::Context& context, const bridge::Arguments& args) {
  auto record = copy_modpack(context, args.text("modpackId"));
  if (!record) return std::unexpected(modpacks::NotFound{}.text());
  auto updated = update_velmora_modpack(context.state.env.services, *record);
  if (!updated) return std::unexpected(updated.error().text());
  if (updated->already_up_to_date) return up_to_date_value();
  // The modpack is copied, not moved, because outcome_value still reads the whole update after it
  // is stored.
  auto stored = store_result(context, updated->modpack);
  if (!stored) return std::unexpected(stored.error());
  return outcome_value(*updated, *stored);
}

}  // namespace

void register_velmora_commands(bridge::Registry& registry) {
  registry.add("search_velmora_modpacks", search);
  registry.add("install_velmora_modpack", install);
  registry.add("publish_velmora_modpack", publish);
  registry.add("check_and_update_velmora_modpack", update);
}

}  // namespace velmora::sharing
