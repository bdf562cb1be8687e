/*
 * Answers the page's commands on profiles, settings and installed modpacks. Profile changes hold
 * the store's lock while the app function changes and saves it, and once_saved turns the save's
 * result into the answer. Settings are read as a copy and saved under their own lock. Modpack
 * commands go through the modpack store, and files on disk are deleted after the record has let go
 * of them.
 */
#include "wiring/store_commands.h"

#include <system_error>
#include <utility>

#include "app/app_state.h"
#include "app/profiles_store.h"
#include "app/settings_store.h"
#include "auth/profile_makers.h"
#include "modpacks/store/folders.h"
#include "modpacks/store/store.h"

namespace velmora::wiring {
namespace {

using bridge::Arguments;
using bridge::Context;
using bridge::Outcome;

// Builds the JSON from a copy, so the profiles are not locked during the conversion.
Outcome list_profiles(Context& context, const Arguments&) {
  const app::PersistedState state = context.state.profiles.copy();
  json::Value out = json::Value::array();
  for (const app::Profile& profile : state.profiles) out.push_back(app::profile_value(profile));
  return out;
}

// The lock covers both the active id and the search, so they come from the same state. No active
// id, or one that matches no profile, answers null.
Outcome get_active_profile(Context& context, const Arguments&) {
  auto store = context.state.profiles.lock();
  if (!store->active_id) return json::Value(nullptr);
  for (const app::Profile& profile : store->profiles) {
    if (profile.id == *store->active_id) return app::profile_value(profile);
  }
  return json::Value(nullptr);
}

// `answer` once the store's change is saved, else the save's failure.
Outcome once_saved(const std::expected<void, fs::SaveError>& saved, json::Value answer) {
  if (!saved) return std::unexpected(saved.error().text());
  return answer;
}

Outcome set_active_profile(Context& context, const Arguments& args) {
  auto store = context.state.profiles.lock();
  return once_saved(app::set_active(*store, args.text("id"), context.state.env.sealer), nullptr);
}

// The profile is made before the lock is taken. Its JSON is built whether or not the save works;
// once_saved drops it on failure.
Outcome create_offline_profile(Context& context, const Arguments& args) {
  app::Profile profile = auth::make_offline_profile(args.text("username"));
  auto store = context.state.profiles.lock();
  return once_saved(app::add_profile(*store, profile, context.state.env.sealer), app::profile_value(profile));
}

Outcome delete_profile(Context& context, const Arguments& args) {
  auto store = context.state.profiles.lock();
  return once_saved(app::remove_profile(*store, args.text("id"), context.state.env.sealer), nullptr);
}

Outcome get_settings(Context& context, const Arguments&) {
  return app::settings_value(context.state.settings.copy());
}

// The lock spans the file write and the assignment, so two saves at once cannot leave the file
// with one set of settings and memory with the other.
Outcome save_settings(Context& context, const Arguments& args) {
  const app::AppSettings settings{args.u32("ramMb"), args.text("gameDir"), args.text("githubToken")};
  // Memory follows the file: changed only once the file is.
  auto current = context.state.settings.lock();
  if (auto saved = app::save_settings_file(context.state.env, settings); !saved)
    return std::unexpected(saved.error().text());
  *current = settings;
  return app::settings_value(settings);
}

// One tree by nature; when memory runs out while it is made, what was made is
// freed without allocating (json::write_as) and the call answers the failure.
Outcome list_installed_modpacks(Context& context, const Arguments&) {
  return json::write_as(context.state.modpacks.list());
}

// Answered once the record is out of the store; its folder goes at once, or
// at the end of a write running in it, on that writer's thread.
Outcome delete_modpack(Context& context, const Arguments& args) {
  // Copied and captured by value, because the callback may run on another thread after this
  // handler has returned.
  const std::filesystem::path data_dir = context.state.env.data_dir;
  auto removed =
      context.state.modpacks.remove(args.text("id"), [data_dir](const modpacks::InstalledModpack& gone) {
        modpacks::delete_modpack_folder(gone.mods_dir, data_dir);
      });
  // A modpack already gone counts as deleted, so repeating the command still answers null.
  if (!removed && !removed.error().not_found()) return std::unexpected(removed.error().text());
  return json::Value(nullptr);
}

// The item leaves the record before its file is deleted. If the store's change fails, the command
// returns early and the file stays, so the record does not name a file that this command removed.
Outcome remove_item_from_modpack(Context& context, const Arguments& args) {
  auto removed =
      modpacks::remove_modpack_item(context.state.modpacks, args.text("modpackId"), args.text("itemId"));
  if (!removed && !removed.error().not_found()) return std::unexpected(removed.error().text());
  // Only not_found can reach this line without a result: there is no record to show, so the answer
  // is null.
  if (!removed) return json::Value(nullptr);
  modpacks::delete_item_file(removed->modpack.mods_dir, removed->item, context.state.env.data_dir);
  return modpacks::modpack_value(removed->modpack);
}

}  // namespace

void register_store_commands(bridge::Registry& registry) {
  registry.add("list_profiles", list_profiles);
  registry.add("get_active_profile", get_active_profile);
  registry.add("set_active_profile", set_active_profile);
  registry.add("create_offline_profile", create_offline_profile);
  registry.add("delete_profile", delete_profile);
  registry.add("get_settings", get_settings);
  registry.add("save_settings", save_settings);
  registry.add("list_installed_modpacks", list_installed_modpacks);
  registry.add("delete_modpack", delete_modpack);
  registry.add("remove_item_from_modpack", remove_item_from_modpack);
}

}  // namespace velmora::wiring
