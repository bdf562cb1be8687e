#include "modpacks/store/store.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "platform/crypto/uuid.h"
#include "platform/fs/files.h"
#include "platform/fs/safe_path.h"

namespace velmora::modpacks {
namespace {

using json::Node;
using json::Record;
using json::Status;

template <class T>
Record<T>& optional_bool(Record<T>& record, std::string key, std::optional<bool> T::*member) {
  return record.optional(std::move(key), [member](const Node& node, T& target) {
    return Record<T>::assign(json::read_optional<bool>(node, json::read_bool), target.*member);
  });
}

// A text key that may be absent (then `fallback` gives its value) but never null.
template <class T>
Record<T>& defaulted_text(Record<T>& record, std::string key, std::string T::*member,
                          std::string (*fallback)()) {
  return record.defaulted(
      std::move(key), [member](const Node& node, T& target) { return Record<T>::assign(json::read_string(node), target.*member); },
      [member, fallback](T& target) { target.*member = fallback(); });
}

const Record<ModpackContentItem>& item_record() {
  static const Record<ModpackContentItem> record = [] {
    Record<ModpackContentItem> r("ModpackContentItem");
    // An item stored without id gets a fresh one at each reading.
    defaulted_text(r, "id", &ModpackContentItem::id, &new_id);
    r.text("title", &ModpackContentItem::title)
        .optional_text("description", &ModpackContentItem::description)
        .optional_text("icon_url", &ModpackContentItem::icon_url)
        .text("project_type", &ModpackContentItem::project_type)
        .text("filename", &ModpackContentItem::filename)
        .optional_text("version_number", &ModpackContentItem::version_number);
    defaulted_text(r, "source", &ModpackContentItem::source, &default_item_source);
    r.optional_text("client_side", &ModpackContentItem::client_side)
        .optional_text("server_side", &ModpackContentItem::server_side);
    return r;
  }();
  return record;
}

json::Result<ModpackContentItem> read_item(const Node& node) { return item_record().read(node); }

const Record<InstalledModpack>& modpack_record() {
  static const Record<InstalledModpack> record = [] {
    Record<InstalledModpack> r("InstalledModpack");
    r.text("id", &InstalledModpack::id)
        .text("modrinth_project_id", &InstalledModpack::modrinth_project_id)
        .text("title", &InstalledModpack::title)
        .optional_text("icon_url", &InstalledModpack::icon_url)
        .text("version_number", &InstalledModpack::version_number)
        .text("game_version", &InstalledModpack::game_version)
        .text("loader", &InstalledModpack::loader)
        .optional_text("loader_version", &InstalledModpack::loader_version)
        .text("mods_dir", &InstalledModpack::mods_dir);
    defaulted_text(r, "source", &InstalledModpack::source, &default_modpack_source);
    r.defaulted(
        "items",
        [](const Node& node, InstalledModpack& target) {
          return Record<InstalledModpack>::assign(json::read_list<ModpackContentItem>(node, read_item), target.items);
        },
        [](InstalledModpack& target) { target.items.clear(); });
    r.optional_text("velmora_repo", &InstalledModpack::velmora_repo)
        .optional_text("velmora_release_tag", &InstalledModpack::velmora_release_tag);
    optional_bool(r, "velmora_is_publisher", &InstalledModpack::velmora_is_publisher);
    return r;
  }();
  return record;
}

json::Result<InstalledModpack> read_modpack(const Node& node) { return modpack_record().read(node); }

struct Document {
  std::vector<InstalledModpack> modpacks;
};

const Record<Document>& document_record() {
  static const Record<Document> record = [] {
    Record<Document> r("PersistedModpacks");
    r.required("modpacks", [](const Node& node, Document& target) {
      return Record<Document>::assign(json::read_list<InstalledModpack>(node, read_modpack), target.modpacks);
    });
    return r;
  }();
  return record;
}

// Whether the file at `path` may be replaced: a file that does not read as a
// store is kept beside itself first; one that cannot be read at all cannot be
// kept, so it stays.
bool may_replace(const std::filesystem::path& path) {
  auto bytes = fs::read_file(path);
  if (!bytes) return bytes.error() == std::errc::no_such_file_or_directory;
  if (!parse_modpacks(*bytes)) fs::keep_invalid_copy(path);
  return true;
}

}  // namespace

std::string default_modpack_source() { return "modrinth"; }
std::string default_item_source() { return "unknown"; }

std::string new_id() { return crypto::uuid_v4(); }

std::string content_folder(std::string_view project_type) {
  if (project_type == "shader") return "shaderpacks";
  if (project_type == "datapack") return "datapacks";
  if (project_type == "resourcepack") return "resourcepacks";
  return "mods";
}

std::string item_relative_path(const ModpackContentItem& item) {
  std::string name = item.filename;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.find('/') != std::string::npos) return name;
  return content_folder(item.project_type) + "/" + name;
}

std::optional<std::filesystem::path> item_file(const std::filesystem::path& mods_dir, const ModpackContentItem& item) {
  return fs::join_inside(mods_dir, item_relative_path(item));
}

std::filesystem::path modpacks_dir(const std::filesystem::path& data_dir) { return data_dir / "modpacks"; }

json::Result<std::vector<InstalledModpack>> parse_modpacks(std::string_view text) {
  auto document = json::decode<Document>(text, [](const Node& node) { return document_record().read(node); });
  if (!document) return std::unexpected(document.error());
  return std::move(document->modpacks);
}

json::Value item_value(const ModpackContentItem& item) {
  json::Value out = json::Value::object();
  out["id"] = item.id;
  out["title"] = item.title;
  out["description"] = json::or_null(item.description);
  out["icon_url"] = json::or_null(item.icon_url);
  out["project_type"] = item.project_type;
  out["filename"] = item.filename;
  out["version_number"] = json::or_null(item.version_number);
  out["source"] = item.source;
  out["client_side"] = json::or_null(item.client_side);
  out["server_side"] = json::or_null(item.server_side);
  return out;
}

json::Value modpack_value(const InstalledModpack& modpack) {
  json::Value items = json::Value::array();
  for (const ModpackContentItem& item : modpack.items) items.push_back(item_value(item));
  json::Value out = json::Value::object();
  out["id"] = modpack.id;
  out["modrinth_project_id"] = modpack.modrinth_project_id;
  out["title"] = modpack.title;
  out["icon_url"] = json::or_null(modpack.icon_url);
  out["version_number"] = modpack.version_number;
  out["game_version"] = modpack.game_version;
  out["loader"] = modpack.loader;
  out["loader_version"] = json::or_null(modpack.loader_version);
  out["mods_dir"] = modpack.mods_dir;
  out["source"] = modpack.source;
  out["items"] = std::move(items);
  out["velmora_repo"] = json::or_null(modpack.velmora_repo);
  out["velmora_release_tag"] = json::or_null(modpack.velmora_release_tag);
  out["velmora_is_publisher"] = json::or_null(modpack.velmora_is_publisher);
  return out;
}

json::Value modpacks_value(const std::vector<InstalledModpack>& modpacks) {
  json::Value list = json::Value::array();
  for (const InstalledModpack& modpack : modpacks) list.push_back(modpack_value(modpack));
  json::Value out = json::Value::object();
  out["modpacks"] = std::move(list);
  return out;
}

std::string modpacks_file_text(const std::vector<InstalledModpack>& modpacks) {
  return json::pretty(modpacks_value(modpacks));
}

void save_modpacks(const PersistedModpacks& store) {
  std::string text;
  try {
    text = modpacks_file_text(store.modpacks);
  } catch (const std::exception&) {
    return;  // a text that cannot be made is not written
  }
  const std::filesystem::path path(store.path);
  if (!may_replace(path)) return;
  (void)fs::write_file_atomic(path, text, fs::Access::owner_only);
}

InstalledModpack* find_modpack(PersistedModpacks& store, std::string_view id) {
  auto found = std::find_if(store.modpacks.begin(), store.modpacks.end(),
                            [id](const InstalledModpack& modpack) { return modpack.id == id; });
  return found == store.modpacks.end() ? nullptr : &*found;
}

std::expected<InstalledModpack, NotFound> push_modpack_item(PersistedModpacks& store, std::string_view modpack_id,
                                                            ModpackContentItem item) {
  InstalledModpack* modpack = find_modpack(store, modpack_id);
  if (modpack == nullptr) return std::unexpected(NotFound{});
  modpack->items.push_back(std::move(item));
  InstalledModpack copy = clone_installed_modpack(*modpack);
  save_modpacks(store);
  return copy;
}

std::expected<InstalledModpack, NotFound> replace_modpack(PersistedModpacks& store, InstalledModpack record) {
  InstalledModpack* modpack = find_modpack(store, record.id);
  if (modpack == nullptr) return std::unexpected(NotFound{});
  *modpack = clone_installed_modpack(record);
  save_modpacks(store);
  return record;
}

std::expected<InstalledModpack, NotFound> apply_side_info(PersistedModpacks& store, std::string_view modpack_id,
                                                          const std::vector<SideUpdate>& updates) {
  InstalledModpack* modpack = find_modpack(store, modpack_id);
  if (modpack == nullptr) return std::unexpected(NotFound{});
  for (const SideUpdate& update : updates) {
    auto item = std::find_if(modpack->items.begin(), modpack->items.end(),
                             [&](const ModpackContentItem& candidate) { return candidate.id == update.item_id; });
    if (item == modpack->items.end()) continue;
    item->client_side = update.client_side;
    item->server_side = update.server_side;
  }
  InstalledModpack copy = clone_installed_modpack(*modpack);
  save_modpacks(store);
  return copy;
}

InstalledModpack clone_installed_modpack(const InstalledModpack& modpack) { return modpack; }

std::vector<InstalledModpack> clone_installed_modpacks(const std::vector<InstalledModpack>& modpacks) {
  return modpacks;
}

std::vector<ModpackContentItem> clone_content_items(const std::vector<ModpackContentItem>& items) { return items; }

}  // namespace velmora::modpacks
