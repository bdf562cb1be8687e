/*
 * Gives the downloaded objects, stored by hash, the readable names an asset index lists for them.
 * All names are checked first, then the target folders are opened as descriptors, then each object
 * is linked under its name and, for an index mapped to resources, copied there too. The objects
 * must already be in place, since one that is absent is passed over without an error. The first
 * disk failure ends the run and leaves the names made so far.
 */
#include "versions/named_assets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/fs/atomic_file.h"
#include "platform/fs/beneath.h"
#include "platform/fs/regular_file.h"
#include "platform/fs/safe_path.h"
#include "platform/fs/whole_io.h"

namespace velmora::versions {

namespace {

namespace fsys = std::filesystem;
using Outcome = std::expected<void, VersionError>;

std::unexpected<VersionError> disk_failure(const std::error_code& error) {
  return std::unexpected(VersionError::disk(error));
}

std::unexpected<VersionError> refused(std::string_view name) {
  return std::unexpected(VersionError::bad_asset_index("nom refusé, il sortirait de son dossier: \"" +
                                                       std::string(name) + "\""));
}

// A name that would leave `base`, or not fit below it, refuses the index.
Outcome check_name(const fsys::path& base, std::string_view name) {
  if (!fs::is_safe_relative(name)) return refused(name);
  if (!fs::fits_below(base, name))
    return std::unexpected(VersionError::bad_asset_index(fs::too_long_text(name)));
  return {};
}

// The index id names one folder; every name stays below its folders.
Outcome check_names(const AssetIndexFile& index, std::string_view index_id, const fsys::path& game_dir,
                    const fsys::path& named_dir) {
  if (!fs::is_safe_component(index_id)) return refused(index_id);
  // The id is measured from the parent of the named folder, because it is itself the last
  // component of that folder's path.
  if (auto checked = check_name(named_dir.parent_path(), index_id); !checked) return checked;
  // The whole index is checked before a single folder is made, so a refused name leaves the disk
  // untouched.
  for (const auto& [name, object] : index.objects) {
    if (auto checked = check_name(named_dir, name); !checked) return checked;
    if (index.map_to_resources)
      if (auto checked = check_name(game_dir / "resources", name); !checked) return checked;
  }
  return {};
}

// "ab/ab12..." below "assets/objects"; none for a hash the install passed over.
std::optional<std::string> object_name(const std::string& hash) {
  // The same tests as the installer's fetch_objects, so both skip the same entries; keep them in
  // step. "ab12" gives "ab/ab12".
  if (hash.size() < 2 || !fs::is_safe_component(hash) || !fs::is_safe_component(hash.substr(0, 2)))
    return std::nullopt;
  return hash.substr(0, 2) + "/" + hash;
}

// The folders the names go to, each reached from the game folder's descriptor.
struct Folders {
  fs::Fd objects;
  fs::Fd named;
  fs::Fd resources;  // map_to_resources only
};

std::expected<Folders, VersionError> open_folders(const fsys::path& game_dir, std::string_view index_id,
                                                  bool to_resources) {
  auto game = fs::open_folder(game_dir);
  if (!game) return disk_failure(game.error());
  Folders folders;
  // Each pair ties a Folders field to the path it is opened from, so one loop body makes the
  // folder and stores its descriptor.
  for (const auto& [member, relative] :
       {std::pair{&Folders::objects, std::string("assets/objects")},
        std::pair{&Folders::named, "assets/virtual/" + std::string(index_id)}}) {
    auto folder = fs::make_folder_beneath(*game, relative);
    if (!folder) return disk_failure(folder.error());
    folders.*member = std::move(*folder);
  }
  if (to_resources) {
    auto folder = fs::make_folder_beneath(*game, "resources");
    if (!folder) return disk_failure(folder.error());
    folders.resources = std::move(*folder);
  }
  return folders;
}

// The object's file, open; none when it is not there.
std::expected<std::optional<fs::RegularFile>, VersionError> open_object(const Folders& folders,
                                                                        const std::string& relative) {
  // O_NOFOLLOW makes a symbolic link as the last component fail instead of being followed, and
  // O_NONBLOCK keeps the open from waiting on a FIFO.
  fs::Fd file(
      ::openat(folders.objects.get(), relative.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  // Only ENOENT counts as absent; any other cause, such as a refused permission, is a disk
  // failure.
  if (!file && errno == ENOENT) return std::nullopt;
  if (!file) return disk_failure(fs::last_error());
  auto regular = fs::regular_file(std::move(file));
  if (!regular) return disk_failure(regular.error());
  return std::move(*regular);
}

// A new file `place` holding the whole of `source`, put in place at once.
Outcome copy_into(const fs::RegularFile& source, const fs::FilePlaceBeneath& place) {
  auto file = fs::AtomicFile::create_in(place.folder, place.name, {0666, fs::Sync::none});
  if (!file) return disk_failure(file.error());
  std::string buffer(64 * 1024, '\0');
  // The offset advances by what was really read, so a short read is harmless; only a read of zero
  // bytes ends the copy. With full reads, 100000 bytes take 65536, then 34464, then the final
  // zero.
  for (std::uint64_t offset = 0;;) {
    auto got = fs::read_at(source.fd.get(), offset, buffer.data(), buffer.size());
    if (!got) return disk_failure(got.error());
    if (*got == 0) break;
    if (auto written = file->write(std::string_view(buffer.data(), *got)); !written)
      return disk_failure(written.error());
    offset += *got;
  }
  // Every failure above returns before this commit, so a partly written copy is never committed to
  // the name.
  if (auto committed = file->commit(); !committed) return disk_failure(committed.error());
  return {};
}

// The name as a hard link to the object, unless something has it already; a
// copy where the file system makes no link (another device, no hard links,
// the object's link limit).
Outcome link_name(const Folders& folders, const std::string& object, std::string_view name) {
  auto place = fs::file_place_beneath(folders.named, name, fs::Missing::make);
  if (!place) return disk_failure(place.error());
  // A hard link shares the object's data, so writing to the name in place would alter the object
  // stored under its hash as well.
  if (::linkat(folders.objects.get(), object.c_str(), place->folder.get(), place->name.c_str(), 0) == 0)
    return {};
  // EEXIST keeps whatever already bears the name, without comparing contents, which lets a
  // repeated run pass over earlier links. ENOENT is taken as an object that is not there. Every
  // other errno goes on to the copy.
  if (errno == EEXIST || errno == ENOENT) return {};
  auto source = open_object(folders, object);
  if (!source) return std::unexpected(source.error());
  if (!*source) return {};
  return copy_into(**source, *place);
}

// A copy under "resources", unless a file of the object's size is there.
Outcome copy_resource(const Folders& folders, const std::string& object, std::string_view name) {
  // The object is opened before the place is made, so an absent one creates no folders under
  // "resources".
  auto source = open_object(folders, object);
  if (!source) return std::unexpected(source.error());
  if (!*source) return {};
  auto place = fs::file_place_beneath(folders.resources, name, fs::Missing::make);
  if (!place) return disk_failure(place.error());
  struct stat there {};
  // Only type and size are compared: a file of equal size with other contents stays. A symbolic
  // link is not followed, so it fails the S_ISREG test and the copy goes ahead.
  if (::fstatat(place->folder.get(), place->name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(there.st_mode) && static_cast<std::uint64_t>(there.st_size) == (*source)->size)
    return {};
  return copy_into(**source, *place);
}

}  // namespace

std::expected<std::optional<fsys::path>, VersionError> name_assets(const AssetIndexFile& index,
                                                                   std::string_view index_id,
                                                                   const fsys::path& game_dir) {
  // Either flag is enough: an index with only map_to_resources set still gets its "assets/virtual"
  // folder, and that is the path returned.
  if (!index.is_virtual && !index.map_to_resources) return std::nullopt;
  const fsys::path named_dir = game_dir / "assets" / "virtual" / index_id;
  if (auto checked = check_names(index, index_id, game_dir, named_dir); !checked)
    return std::unexpected(checked.error());
  auto folders = open_folders(game_dir, index_id, index.map_to_resources);
  if (!folders) return std::unexpected(folders.error());
  for (const auto& [name, object] : index.objects) {
    const auto relative = object_name(object.hash);
    if (!relative) continue;
    if (auto linked = link_name(*folders, *relative, name); !linked) return std::unexpected(linked.error());
    if (index.map_to_resources)
      if (auto copied = copy_resource(*folders, *relative, name); !copied)
        return std::unexpected(copied.error());
  }
  return named_dir;
}

}  // namespace velmora::versions
