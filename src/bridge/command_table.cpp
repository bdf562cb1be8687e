/*
 * Holds the fixed list of commands the page may call and finds one by its name. Each row says
 * which arguments are read, in which order and as which kinds, and whether the body runs on the
 * calling thread or as a task. The table is built at first use and not changed afterwards, so a
 * pointer to a row can be kept by a running task.
 */
#include <algorithm>

#include "bridge/command.h"

namespace velmora::bridge {
namespace {

constexpr ArgKind text = ArgKind::text;
// A key of this kind may be left out of the call; a missing key of another kind rejects it.
constexpr ArgKind opt = ArgKind::optional_text;

// Synchronous commands are all marked as taking the state but no window, so their bodies see a
// null window.
CommandSpec sync(std::string name, std::vector<ArgSpec> args) {
  return CommandSpec{std::move(name), std::move(args), Path::sync, true, false};
}

// With `window` false, run_call hands the body a null window even if the caller passed one.
CommandSpec task(std::string name, std::vector<ArgSpec> args, bool state, bool window) {
  return CommandSpec{std::move(name), std::move(args), Path::task, state, window};
}

std::vector<CommandSpec> make_table() {
  // Both flags are plain bools, so swapping them in a row still compiles: state comes first, then
  // window.
  const bool state = true, window = true, none = false;
  // A row must agree with what its body asks of Arguments: "interval" is stored as u64 here, so
  // reading it with u32() would throw. Names must stay unique, as the lookup stops at the first
  // match.
  return {
      sync("list_profiles", {}),
      sync("get_active_profile", {}),
      sync("set_active_profile", {{"id", text}}),
      sync("create_offline_profile", {{"username", text}}),
      sync("delete_profile", {{"id", text}}),
      sync("get_settings", {}),
      sync("save_settings", {{"ramMb", ArgKind::u32}, {"gameDir", text}, {"githubToken", text}}),
      sync("list_installed_modpacks", {}),
      sync("delete_modpack", {{"id", text}}),
      sync("remove_item_from_modpack", {{"modpackId", text}, {"itemId", text}}),
      task("start_microsoft_login", {}, none, none),
      task("fetch_versions", {}, none, none),
      task("get_loader_versions", {{"gameVersion", text}, {"loader", text}}, none, none),
      task("search_modpacks", {{"query", text}}, none, none),
      task("search_content", {{"query", text}, {"projectType", text}, {"gameVersion", opt}, {"loader", opt}},
           none, none),
      task("get_modpack_versions", {{"projectId", text}}, none, none),
      task("install_modpack", {{"projectId", text}, {"title", text}, {"iconUrl", opt}}, state, window),
      task("import_curseforge_modpack", {{"zipPath", text}}, state, window),
      task("search_curseforge_content",
           {{"query", text}, {"projectType", text}, {"gameVersion", opt}, {"loader", opt}}, none, none),
      task("poll_microsoft_login", {{"deviceCode", text}, {"interval", ArgKind::u64}}, state, none),
      task("install_curseforge_modpack", {{"projectId", text}, {"title", text}, {"iconUrl", opt}}, state,
           window),
      task("add_curseforge_item_to_modpack",
           {{"modpackId", text},
            {"projectId", text},
            {"projectType", text},
            {"title", text},
            {"description", opt},
            {"iconUrl", opt}},
           state, none),
      task("search_velmora_modpacks", {{"query", text}}, none, none),
      task("install_velmora_modpack", {{"projectId", text}, {"title", text}, {"iconUrl", opt}}, state, none),
      task("publish_velmora_modpack", {{"modpackId", text}}, state, none),
      task("check_and_update_velmora_modpack", {{"modpackId", text}}, state, none),
      task("create_custom_modpack",
           {{"title", text}, {"gameVersion", text}, {"loader", text}, {"loaderVersion", opt}}, state, none),
      task("add_item_to_modpack",
           {{"modpackId", text},
            {"projectId", text},
            {"projectType", text},
            {"title", text},
            {"description", opt},
            {"iconUrl", opt},
            {"clientSide", opt},
            {"serverSide", opt}},
           state, none),
      task("refresh_modpack_side_info", {{"modpackId", text}}, state, none),
      task("get_loaders_for_version", {{"gameVersion", text}}, none, none),
      task("launch_game", {{"profileId", text}, {"version", text}, {"modpackId", opt}}, state, window),
  };
}

}  // namespace

const std::vector<CommandSpec>& command_table() {
  // A local static is initialised once even if several threads make the first call together; the
  // others wait for it.
  static const std::vector<CommandSpec> table = make_table();
  return table;
}

const CommandSpec* find_command(std::string_view name) {
  // Bound by reference: with a copy, the pointer returned below would dangle.
  const auto& table = command_table();
  auto found =
      std::find_if(table.begin(), table.end(), [name](const CommandSpec& spec) { return spec.name == name; });
  return found == table.end() ? nullptr : &*found;
}

}  // namespace velmora::bridge
