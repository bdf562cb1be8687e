/*
 * Turns the manifest of a shared modpack into JSON and back, and keeps its copy in the modpack
 * folder. One field table per record drives both directions, so the names written are the names
 * read. Writing the local copy reports a disk error, while reading it gives an empty manifest on
 * failure. Entries read back can then be turned into content items.
 */
#include "modpacks/sharing/manifest.h"

#include <optional>

#include "modpacks/store/store.h"
#include "platform/fs/beneath.h"
#include "platform/fs/files.h"
#include "platform/fs/folder_entries.h"
#include "platform/fs/safe_path.h"
#include "platform/fs/whole_io.h"
#include "platform/http/client.h"

namespace velmora::modpacks::sharing {

const json::Table<VelmoraManifestEntry>& json_table(json::For<VelmoraManifestEntry>) {
  using E = VelmoraManifestEntry;
  // Keys are written in this order, so moving a line changes the text of both manifest files. The
  // table is built on the first call and kept, so the returned reference stays valid.
  static const json::Table<E> table("VelmoraManifestEntry",
                                    {
                                        json::field("path", &E::path),
                                        json::field("sha256", &E::sha256),
                                        json::field("kind", &E::kind),
                                        json::field("item_id", &E::item_id),
                                        json::field("display_name", &E::display_name),
                                        json::field("description", &E::description),
                                        json::field("icon_url", &E::icon_url),
                                        json::field("project_type", &E::project_type),
                                        json::field("version_number", &E::version_number),
                                    });
  return table;
}

const json::Table<VelmoraManifest>& json_table(json::For<VelmoraManifest>) {
  using M = VelmoraManifest;
  static const json::Table<M> table(
      "VelmoraManifest",
      {
          json::field("manifest_version", &M::manifest_version).otherwise(std::uint32_t{1}),
          json::field("entries", &M::entries),
      });
  return table;
}

std::string manifest_text(const VelmoraManifest& manifest) { return json::pretty(json::write_as(manifest)); }

json::Result<VelmoraManifest> parse_manifest(std::string_view text) {
  return json::decode<VelmoraManifest>(text);
}

Result<void> write_local_manifest(const std::filesystem::path& folder, const VelmoraManifest& manifest) {
  if (auto written = fs::write_file_atomic(folder / local_manifest_name, manifest_text(manifest)); !written)
    return std::unexpected(VelmoraError::disk(written.error()));
  return {};
}

namespace {

// The text of the regular file `name` in `folder`, when it is a document's size.
std::optional<std::string> read_document_in(const std::filesystem::path& folder, std::string_view name) {
  // Each failing step gives the same empty result, whether the folder, the file or its size is the
  // cause.
  auto root = fs::open_folder(folder);
  if (!root) return std::nullopt;
  auto file = fs::open_walked_file(*root, name);
  if (!file) return std::nullopt;
  // Bounded while reading, so a file that grows after it was opened is no larger.
  auto text = fs::read_all(file->get(), http::max_document_bytes);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

// The caller cannot tell a failed reading from a manifest that really has no entries.
VelmoraManifest read_local_manifest(const std::filesystem::path& folder) {
  auto text = read_document_in(folder, local_manifest_name);
  if (!text) return {};
  auto manifest = parse_manifest(*text);
  return manifest ? *manifest : VelmoraManifest{};
}

// The entry's `kind` is not looked at, so an "override" would become an item too: the caller must
// choose the entries.
ModpackContentItem item_from_manifest_entry(const VelmoraManifestEntry& entry) {
  ModpackContentItem item;
  // Without an id in the entry, converting it twice gives two different ids.
  item.id = entry.item_id ? *entry.item_id : modpacks::new_id();
  item.title = entry.display_name ? *entry.display_name : entry.path;
  item.description = entry.description;
  item.icon_url = entry.icon_url;
  item.project_type = entry.project_type ? *entry.project_type : "mod";
  // The whole path is kept, "mods/a.jar" and not "a.jar".
  item.filename = entry.path;
  item.version_number = entry.version_number;
  item.source = "velmora";
  return item;
}

}  // namespace velmora::modpacks::sharing
