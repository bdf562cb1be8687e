/*
 * Turns the list of installed modpacks into JSON text and back, and works out where an item's file
 * belongs in its modpack's folder. The field tables serve both directions, so a key is declared
 * once for reading and writing. A save goes from the records through the text builder to the file
 * replacement, which calls the parser on the old file to decide whether to keep it. The constant
 * tables are the only state held here; guarding the list is left to the caller.
 */
#include "modpacks/store/store.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "platform/crypto/uuid.h"
#include "platform/fs/safe_path.h"

namespace velmora::modpacks {
namespace {

// The file's document: one key around the list.
struct Document {
  std::vector<InstalledModpack> modpacks;
};

const json::Table<Document>& json_table(json::For<Document>) {
  // Built at the first call and shared afterwards; a function-local static is initialised once
  // even when threads race to it.
  static const json::Table<Document> table("PersistedModpacks",
                                           {json::field("modpacks", &Document::modpacks)});
  return table;
}

}  // namespace

// These two repeat the initialisers in records.h: change each pair together, or a record built in
// code and one read without a source would differ.
std::string default_modpack_source() { return "modrinth"; }
std::string default_item_source() { return "unknown"; }

std::string new_id() { return crypto::uuid_v4(); }

std::string content_folder(std::string_view project_type) {
  if (project_type == "shader") return "shaderpacks";
  if (project_type == "datapack") return "datapacks";
  if (project_type == "resourcepack") return "resourcepacks";
  return "mods";
}

// With type "shader", "a.zip" gives "shaderpacks/a.zip", while "mods\a.jar" gives "mods/a.jar"
// whatever the type. A ".." passes through unchanged; item_file is where it is refused.
std::string item_relative_path(const ModpackContentItem& item) {
  std::string name = item.filename;
  // Done before the search for "/", so that a path written with backslashes counts as a path and
  // gets no content folder in front.
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.find('/') != std::string::npos) return name;
  return content_folder(item.project_type) + "/" + name;
}

std::optional<std::filesystem::path> item_file(const std::filesystem::path& mods_dir,
                                               const ModpackContentItem& item) {
  return fs::join_inside(mods_dir, item_relative_path(item));
}

std::filesystem::path modpacks_dir(const std::filesystem::path& data_dir) { return data_dir / "modpacks"; }

json::Result<std::vector<InstalledModpack>> parse_modpacks(std::string_view text) {
  auto document = json::decode<Document>(text);
  if (!document) return std::unexpected(document.error());
  // The list is a member of the decoded document, not a local, so without the move it would be
  // copied.
  return std::move(document->modpacks);
}

json::Value item_value(const ModpackContentItem& item) { return json::write_as(item); }

json::Value modpack_value(const InstalledModpack& modpack) { return json::write_as(modpack); }

json::Value modpacks_value(const std::vector<InstalledModpack>& modpacks) {
  // Copies the whole list into the document; modpacks_file_text calls this with an empty list
  // only.
  return json::write_as(Document{modpacks});
}

std::string modpacks_file_text(const std::vector<InstalledModpack>& modpacks) {
  // The document of no records gives the rest of the text; the records take
  // the place of its "[]", each made, written and freed in turn, so that the
  // list is never held a second time as one tree beside its text.
  const std::string frame = json::pretty(modpacks_value({}));
  // The first "[]" is the list because the document has a single key. A key added before it that
  // also prints as "[]" would receive the records instead.
  const std::size_t list = frame.find("[]");
  std::string text = frame.substr(0, list);
  json::append_pretty_array(
      text, modpacks.size(), [&](std::size_t i) { return modpack_value(modpacks[i]); }, 1);
  // Skips the two characters of "[]" and appends what closes the document.
  text.append(frame, list + 2);
  return text;
}

// The last function answers whether the old file can go without a copy: the start must have read
// it and it must still parse. While `unreadable` is set, the parse is not even tried.
std::expected<void, fs::SaveError> save_modpacks(const PersistedModpacks& store) {
  // A file the start could not read is kept whatever it reads as now: the
  // records it holds are not in the list.
  return fs::replace_store_file(
      store.path, [&] { return modpacks_file_text(store.modpacks); },
      [&](std::string_view old) { return !store.unreadable && parse_modpacks(old).has_value(); });
}

const json::Table<ModpackContentItem>& json_table(json::For<ModpackContentItem>) {
  using Item = ModpackContentItem;
  // `new_id` is passed as a function, not as a value, so two items without an id get different
  // ones. Parsing the same text twice also gives different ids until a save writes them down.
  static const json::Table<Item> table(
      "ModpackContentItem", {
                                // An item stored without id gets a fresh one at each reading.
                                json::field("id", &Item::id).otherwise(modpacks::new_id),
                                json::field("title", &Item::title),
                                json::field("description", &Item::description),
                                json::field("icon_url", &Item::icon_url),
                                json::field("project_type", &Item::project_type),
                                json::field("filename", &Item::filename),
                                json::field("version_number", &Item::version_number),
                                json::field("source", &Item::source).otherwise(modpacks::default_item_source),
                                json::field("client_side", &Item::client_side),
                                json::field("server_side", &Item::server_side),
                            });
  return table;
}

const json::Table<InstalledModpack>& json_table(json::For<InstalledModpack>) {
  using Modpack = InstalledModpack;
  // The quoted keys are the file's format: a member can be renamed freely, but a changed key no
  // longer matches files already written. modpack_value uses this table too, so a key added here
  // also appears in command results.
  static const json::Table<Modpack> table(
      "InstalledModpack",
      {
          json::field("id", &Modpack::id),
          json::field("modrinth_project_id", &Modpack::modrinth_project_id),
          json::field("title", &Modpack::title),
          json::field("icon_url", &Modpack::icon_url),
          json::field("version_number", &Modpack::version_number),
          json::field("game_version", &Modpack::game_version),
          json::field("loader", &Modpack::loader),
          json::field("loader_version", &Modpack::loader_version),
          json::field("mods_dir", &Modpack::mods_dir),
          json::field("source", &Modpack::source).otherwise(modpacks::default_modpack_source),
          json::field("items", &Modpack::items).otherwise(),
          json::field("velmora_repo", &Modpack::velmora_repo),
          json::field("velmora_release_tag", &Modpack::velmora_release_tag),
          json::field("velmora_is_publisher", &Modpack::velmora_is_publisher),
      });
  return table;
}

}  // namespace velmora::modpacks
