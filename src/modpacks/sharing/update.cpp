/*
 * Moves an installed modpack from the release its local manifest describes to the latest one. Both
 * manifests are indexed by path: entries that are new or have another digest are written from the
 * archive, then entries the release no longer lists are removed, and last the release's manifest
 * replaces the local one. Every change to the folder passes through the caller's gate, which can
 * end the run between two files. The record itself is not touched; item changes are collected in a
 * VelmoraUpdate and applied by the caller afterwards.
 */
#include "modpacks/sharing/update.h"

#include <map>

#include "modpacks/sharing/client.h"
#include "modpacks/sharing/download.h"
#include "modpacks/sharing/manifest.h"
#include "modpacks/store/folders.h"
#include "modpacks/store/store.h"
#include "platform/crypto/digest.h"
#include "platform/fs/safe_path.h"

namespace velmora::modpacks::sharing {

namespace {

using EntryMap = std::map<std::string, const VelmoraManifestEntry*>;

// The map points into the manifest's entries, so the manifest must outlive it and stay unmodified.
// If a path is listed twice, the later entry wins.
EntryMap by_path(const VelmoraManifest& manifest) {
  EntryMap out;
  for (const VelmoraManifestEntry& entry : manifest.entries) out[entry.path] = &entry;
  return out;
}

// One write into the folder, run only while the modpack is stored.
Result<void> through(const FolderGate& gate, const std::function<Result<void>()>& write) {
  // The lambda fills this by reference, so the gate has to run the write before it returns. A
  // refusal by the gate and a failure of the write stay distinct: the first becomes modpack_gone,
  // the second keeps its own error.
  Result<void> written;
  if (!gate([&] { written = write(); })) return std::unexpected(VelmoraError::modpack_gone());
  return written;
}

Result<void> write_entry(const VelmoraArchive& archive, const VelmoraManifestEntry& entry,
                         const modpacks::ModpackFolder& folder) {
  auto target = folder.place_file(entry.path);
  if (!target) return std::unexpected(VelmoraError::disk(target.error()));
  return archive.extract(entry.path, target->path);
}

// The file removed when it still has the digest the local manifest gives it;
// whether it was. A missing file or folder is no failure.
Result<bool> remove_unchanged(const VelmoraManifestEntry& entry, const modpacks::ModpackFolder& folder) {
  // Unlike place_file in write_entry, this looks up a place that should already exist; a folder
  // the user deleted means there is nothing to remove.
  auto target = folder.existing_place(entry.path);
  if (!target && target.error() == std::errc::no_such_file_or_directory) return false;
  if (!target) return std::unexpected(VelmoraError::disk(target.error()));
  // A file that cannot be read counts as changed, and so stays where it is.
  auto digest = crypto::file_digest_hex(crypto::Algorithm::sha256, target->path);
  if (!digest || *digest != entry.sha256) return false;
  std::error_code error;
  std::filesystem::remove(target->path, error);
  if (error) return std::unexpected(VelmoraError::disk(error));
  return true;
}

// Carries one update's gate, folder and result through its three steps. It holds references only,
// so all three must outlive it, and the steps add to the same VelmoraUpdate. A step that fails
// leaves the files written so far in place.
class Run {
 public:
  Run(const FolderGate& gate, const modpacks::ModpackFolder& folder, VelmoraUpdate& update)
      : gate_(gate), folder_(folder), update_(update) {}

  // New and changed entries: their files written, their items taken.
  Result<void> apply_remote(const VelmoraArchive& archive, const EntryMap& local) {
    for (const VelmoraManifestEntry& entry : archive.manifest().entries) {
      auto known = local.find(entry.path);
      // The comparison is between the two manifests, not with the file on disk. A file the user
      // edited therefore stays while the release keeps its digest, but is overwritten once the
      // release changes it.
      if (known != local.end() && known->second->sha256 == entry.sha256) continue;
      if (fs::is_safe_relative(entry.path) && !modpacks::is_unfinished_mark_path(entry.path) &&
          archive.has_file(entry.path)) {
        if (auto written = through(gate_, [&] { return write_entry(archive, entry, folder_); }); !written)
          return written;
        // Counted only after a successful write; an entry without a usable path or file skips this
        // but can still change its item below.
        ++update_.files_changed;
      }
      if (entry.kind == "item")
        update_.item_changes.push_back({ItemChange::Kind::take, item_from_manifest_entry(entry), {}});
    }
    return {};
  }

  // Dropped entries: their files removed while the user has not changed them.
  Result<void> drop_local(const VelmoraManifest& local, const EntryMap& remote) {
    for (const VelmoraManifestEntry& entry : local.entries) {
      // A path still listed was already handled by apply_remote, whatever its digest.
      if (remote.contains(entry.path)) continue;
      if (!fs::is_safe_relative(entry.path)) continue;
      bool removed = false;
      auto done = through(gate_, [&]() -> Result<void> {
        auto outcome = remove_unchanged(entry, folder_);
        if (!outcome) return std::unexpected(outcome.error());
        removed = *outcome;
        return {};
      });
      if (!done) return done;
      // The item goes only together with its file: if the user changed that file, both the file
      // and its item stay.
      if (!removed) continue;
      ++update_.files_changed;
      if (entry.item_id) update_.item_changes.push_back({ItemChange::Kind::remove, {}, *entry.item_id});
    }
    return {};
  }

  Result<void> write_manifest(const VelmoraManifest& manifest) {
    return through(gate_, [&] { return write_local_manifest(folder_.path(), manifest); });
  }

 private:
  const FolderGate& gate_;
  const modpacks::ModpackFolder& folder_;
  VelmoraUpdate& update_;
};

}  // namespace

// Changes are replayed in order. With items A and B, the changes take A', take C, remove B leave
// A' in A's place, then C. Because items are matched by id, ones added to the record in the
// meantime are left alone.
void VelmoraUpdate::apply_to(InstalledModpack& record) const {
  std::vector<ModpackContentItem>& items = record.items;
  for (const ItemChange& change : item_changes) {
    if (change.kind == ItemChange::Kind::remove) {
      std::erase_if(items, [&](const ModpackContentItem& item) { return item.id == change.item_id; });
      continue;
    }
    auto found = std::ranges::find(items, change.item.id, &ModpackContentItem::id);
    if (found != items.end())
      *found = change.item;
    else
      items.push_back(change.item);
  }
  record.velmora_release_tag = release_tag;
}

Result<VelmoraUpdate> update_velmora_modpack(const services::Services& services,
                                             const std::filesystem::path& data_dir,
                                             const InstalledModpack& record, const FolderGate& gate) {
  if (!record.velmora_repo) return std::unexpected(VelmoraError::not_found());
  auto release = fetch_latest_release(services, *record.velmora_repo);
  if (!release) return std::unexpected(release.error());
  VelmoraUpdate update;
  update.release_tag = release->tag_name;
  // A record without a tag never equals the release's, so it goes through a full update. On equal
  // tags the folder is not even opened.
  if (record.velmora_release_tag == release->tag_name) {
    update.already_up_to_date = true;
    return update;
  }
  const std::filesystem::path folder(record.mods_dir);
  auto opened = modpacks::ModpackFolder::open(folder, data_dir);
  if (!opened) {
    // A folder deleted with its modpack is "modpack introuvable", as a write would be.
    if (auto stored = through(gate, [] { return Result<void>{}; }); !stored)
      return std::unexpected(stored.error());
    return std::unexpected(VelmoraError::disk(opened.error().detail(folder, data_dir)));
  }
  // The folder was opened first, so one that is missing or reached through a link fails before
  // anything is downloaded.
  auto downloaded = download_modpack_archive(services, *release, modpacks::modpacks_dir(data_dir));
  if (!downloaded) return std::unexpected(downloaded.error());
  const VelmoraArchive& archive = downloaded->archive;
  // Checked before the first write, so a path too long for this folder leaves the installed files
  // as they were.
  if (auto fits = archive.check_path_lengths(folder); !fits) return std::unexpected(fits.error());

  // Read before anything is written, because the last step replaces it. With no entries in it,
  // every file of the release counts as new and nothing is dropped.
  const VelmoraManifest local = read_local_manifest(opened->path());
  Run run(gate, *opened, update);
  if (auto applied = run.apply_remote(archive, by_path(local)); !applied)
    return std::unexpected(applied.error());
  if (auto dropped = run.drop_local(local, by_path(archive.manifest())); !dropped)
    return std::unexpected(dropped.error());
  // This comes last so that a run that fails earlier keeps the old manifest: the next attempt
  // still sees the same differences and writes those files again.
  if (auto written = run.write_manifest(archive.manifest()); !written)
    return std::unexpected(written.error());
  return update;
}

json::Value up_to_date_value() {
  json::Value out = json::Value::object();
  out["status"] = "already_up_to_date";
  return out;
}

// The count covers files written and files removed, so 3 written and 1 removed give 4. When
// nothing was updated, the stored record is not used.
json::Value outcome_value(const VelmoraUpdate& update, const InstalledModpack& stored) {
  if (update.already_up_to_date) return up_to_date_value();
  json::Value out = json::Value::object();
  out["status"] = "updated";
  out["modpack"] = modpacks::modpack_value(stored);
  out["files_changed"] = update.files_changed;
  return out;
}

}  // namespace velmora::modpacks::sharing
