// The installed-modpacks store: its file "modpacks.json", the placement of an
// item's file, and the small operations every modpack command uses.
//
// The shared list and its lock are modpacks::ModpackStore (modpack_store.h).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modpacks/store/records.h"
#include "platform/fs/store_file.h"
#include "platform/json/fields.h"

namespace velmora::modpacks {

// The keys of the stored records, in their written order.
const json::Table<ModpackContentItem>& json_table(json::For<ModpackContentItem>);
const json::Table<InstalledModpack>& json_table(json::For<InstalledModpack>);

inline constexpr std::string_view modpacks_file_name = "modpacks.json";

// "modpack introuvable": a plain text error of the store operations.
struct NotFound {
  std::string text() const { return "modpack introuvable"; }
};

// Why a change to the list was not made: no record has the id, or the store
// file could not be saved (the list then stays as the file holds it).
struct StoreError {
  std::optional<fs::SaveError> save;  // none: not found

  StoreError(NotFound) {}
  StoreError(fs::SaveError failed) : save(failed) {}
  bool not_found() const { return !save; }
  std::string text() const { return save ? save->text() : NotFound{}.text(); }
};

std::string default_modpack_source();  // "modrinth"
std::string default_item_source();     // "unknown"

// A random version-4 UUID, 36 lower-case characters.
std::string new_id();

// "shader" -> "shaderpacks", "datapack" -> "datapacks",
// "resourcepack" -> "resourcepacks", anything else -> "mods" (exact match).
std::string content_folder(std::string_view project_type);

// Where an item's file lies, relative to the modpack folder, "/" between
// parts: `filename` with "\" read as "/" when it holds a "/", else the
// content folder of its type, "/" and `filename`.
std::string item_relative_path(const ModpackContentItem& item);

// The item's file inside `mods_dir`; none when the relative path would leave
// it (absolute, drive, ".." or empty).
std::optional<std::filesystem::path> item_file(const std::filesystem::path& mods_dir,
                                               const ModpackContentItem& item);

// The data folder's "modpacks"; nothing is created.
std::filesystem::path modpacks_dir(const std::filesystem::path& data_dir);

// The list in a "modpacks.json" text: one object with the key "modpacks",
// only white space around it. Absent keys settle as the records say: a
// modpack's source "modrinth", its items empty; an item's source "unknown"
// and its id a fresh one. Null never stands for an absent key.
json::Result<std::vector<InstalledModpack>> parse_modpacks(std::string_view text);

// JSON forms, keys in declared order, null for none: one item, one modpack
// (as command results carry it), and the whole file document.
json::Value item_value(const ModpackContentItem& item);
json::Value modpack_value(const InstalledModpack& modpack);
json::Value modpacks_value(const std::vector<InstalledModpack>& modpacks);
// The pretty text of the file document, made one record at a time: the list
// is never held as a second tree beside the records.
std::string modpacks_file_text(const std::vector<InstalledModpack>& modpacks);

// Writes the list to `store.path` atomically with mode 0600 (the folder is not
// created); a file there that does not read as a store, or any file while
// `store.unreadable` (the start could not read it, if only for lack of
// memory), is kept beside it first (what is no file is moved aside), and one
// that cannot be read at all is left in place (the save fails:
// fs/store_file.h), as does a text past a store's bound.
[[nodiscard]] std::expected<void, fs::SaveError> save_modpacks(const PersistedModpacks& store);

struct SideUpdate {
  std::string item_id;
  std::optional<std::string> client_side;
  std::optional<std::string> server_side;
};

}  // namespace velmora::modpacks
