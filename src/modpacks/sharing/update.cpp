#include "modpacks/sharing/update.h"

#include <map>

#include "modpacks/store/store.h"
#include "platform/crypto/digest.h"
#include "modpacks/sharing/client.h"
#include "modpacks/sharing/download.h"
#include "modpacks/sharing/manifest.h"

namespace velmora::sharing {

void remove_item_by_id(std::vector<ModpackContentItem>& items, std::string_view id) {
  std::erase_if(items, [&](const ModpackContentItem& item) { return item.id == id; });
}

namespace {

using EntryMap = std::map<std::string, const VelmoraManifestEntry*>;

EntryMap by_path(const VelmoraManifest& manifest) {
  EntryMap out;
  for (const VelmoraManifestEntry& entry : manifest.entries) out[entry.path] = &entry;
  return out;
}

void take_item(std::vector<ModpackContentItem>& items, const VelmoraManifestEntry& entry) {
  ModpackContentItem item = item_from_manifest_entry(entry);
  if (entry.item_id) {
    auto found = std::ranges::find(items, *entry.item_id, &ModpackContentItem::id);
    if (found != items.end()) {
      *found = std::move(item);
      return;
    }
  }
  items.push_back(std::move(item));
}

// New and changed entries: their files written, their items taken.
Result<void> apply_remote(const VelmoraArchive& archive, const EntryMap& local,
                          const std::filesystem::path& folder, std::vector<ModpackContentItem>& items,
                          std::uint64_t& changed) {
  for (const VelmoraManifestEntry& entry : archive.manifest().entries) {
    auto known = local.find(entry.path);
    if (known != local.end() && known->second->sha256 == entry.sha256) continue;
    auto target = entry_file(folder, entry);
    if (target && archive.has_file(entry.path)) {
      std::error_code error;
      std::filesystem::create_directories(target->parent_path(), error);
      if (error) return std::unexpected(VelmoraError::disk(error));
      if (auto written = archive.extract(entry.path, *target); !written)
        return std::unexpected(written.error());
      ++changed;
    }
    if (entry.kind == "item") take_item(items, entry);
  }
  return {};
}

// Dropped entries: their files removed while the user has not changed them.
Result<void> drop_local(const VelmoraManifest& local, const EntryMap& remote,
                        const std::filesystem::path& folder, std::vector<ModpackContentItem>& items,
                        std::uint64_t& changed) {
  for (const VelmoraManifestEntry& entry : local.entries) {
    if (remote.contains(entry.path)) continue;
    auto target = entry_file(folder, entry);
    if (!target) continue;
    auto digest = crypto::file_digest_hex(crypto::Algorithm::sha256, *target);
    if (!digest || *digest != entry.sha256) continue;
    std::error_code error;
    std::filesystem::remove(*target, error);
    if (error) return std::unexpected(VelmoraError::disk(error));
    ++changed;
    if (entry.item_id) remove_item_by_id(items, *entry.item_id);
  }
  return {};
}

}  // namespace

Result<VelmoraUpdate> update_velmora_modpack(const Services& services, const InstalledModpack& record) {
  if (!record.velmora_repo) return std::unexpected(VelmoraError::not_found());
  auto release = fetch_latest_release(services, *record.velmora_repo);
  if (!release) return std::unexpected(release.error());
  VelmoraUpdate update{false, modpacks::clone_installed_modpack(record), 0};
  if (record.velmora_release_tag == release->tag_name) {
    update.already_up_to_date = true;
    return update;
  }
  const std::filesystem::path folder(record.mods_dir);
  auto downloaded = download_modpack_archive(services, *release, folder.parent_path());
  if (!downloaded) return std::unexpected(downloaded.error());
  const VelmoraArchive& archive = downloaded->archive;

  const VelmoraManifest local = read_local_manifest(folder);
  const EntryMap local_map = by_path(local);
  const EntryMap remote_map = by_path(archive.manifest());
  std::vector<ModpackContentItem>& items = update.modpack.items;
  if (auto applied = apply_remote(archive, local_map, folder, items, update.files_changed); !applied)
    return std::unexpected(applied.error());
  if (auto dropped = drop_local(local, remote_map, folder, items, update.files_changed); !dropped)
    return std::unexpected(dropped.error());
  if (auto written = write_local_manifest(folder, archive.manifest()); !written)
    return std::unexpected(written.error());
  update.modpack.velmora_release_tag = release->tag_name;
  return update;
}

json::Value up_to_date_value() {
  json::Value out = json::Value::object();
  out["status"] = "already_up_to_date";
  return out;
}

json::Value outcome_value(const VelmoraUpdate& update, const InstalledModpack& stored) {
  if (update.already_up_to_date) return up_to_date_value();
  json::Value out = json::Value::object();
  out["status"] = "updated";
  out["modpack"] = modpacks::modpack_value(stored);
  out["files_changed"] = update.files_changed;
  return out;
}

}  // namespace velmora::sharing
