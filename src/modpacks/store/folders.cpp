/*
 * Maps a record's stored path onto a folder below the data folder's "modpacks", then opens, fills
 * or deletes that folder through descriptors. The work has two halves: written_steps reduces the
 * path to steps by comparing text, and the fs calls walk those steps from an opened "modpacks"
 * folder, which shows what really stands on disk. reach_own_folder joins both halves for existing
 * records, while make_in_modpacks serves new folders named by an id. ModpackFolder keeps the
 * descriptor reached and hands out paths through it, and NewModpackFolder adds removal on
 * destruction unless keep() was called first.
 */
#include "modpacks/store/folders.h"

#include <system_error>
#include <utility>

#include "modpacks/store/store.h"
#include "platform/fs/beneath.h"
#include "platform/fs/files.h"
#include "platform/fs/safe_path.h"
#include "platform/text/utf8.h"

namespace velmora::modpacks {
namespace {

// `folder` below `root`, as written; none when it is `root` itself or elsewhere.
std::optional<std::string> steps_below(const std::filesystem::path& folder,
                                       const std::filesystem::path& root) {
  // The comparison goes step by step, not by characters: below "/d/modpacks", the folder
  // "/d/modpacks/a/b" gives "a/b", while "/d/modpacks2" gives "../modpacks2" and is turned down,
  // though a plain prefix test would have let it in.
  const std::filesystem::path inside = folder.lexically_relative(root);
  // The result is empty when no relative path can be formed, for instance between an absolute and
  // a relative path.
  if (inside.empty() || inside == "." || *inside.begin() == "..") return std::nullopt;
  return inside.generic_string();
}

// The steps as written, or, for a record reaching the same folders by another
// spelling (a data folder behind a link), after resolving the links above the
// folder itself.
std::optional<std::string> written_steps(const std::filesystem::path& mods_dir,
                                         const std::filesystem::path& root) {
  if (mods_dir.native().find('\0') != std::string::npos) return std::nullopt;
  // Works on the text alone, without touching the disk: "/d/modpacks/a/../b" becomes
  // "/d/modpacks/b" even if "a" is a link or missing.
  std::filesystem::path folder = mods_dir.lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();  // a final "/"
  // A relative path would depend on the process's current directory, and "/" has no last step to
  // put back after its parent is resolved.
  if (!folder.is_absolute() || !folder.has_filename()) return std::nullopt;
  if (auto steps = steps_below(folder, root.lexically_normal())) return steps;
  std::error_code error;
  // Only the parent is resolved. Resolving the last step as well would replace a link standing
  // there by its target, and the later walk could no longer see and refuse it. canonical() needs
  // an existing path, so this second attempt gives none when the parent is missing.
  const std::filesystem::path parent = std::filesystem::canonical(folder.parent_path(), error);
  if (error) return std::nullopt;
  const std::filesystem::path real_root = std::filesystem::canonical(root, error);
  if (error) return std::nullopt;
  return steps_below(parent / folder.filename(), real_root);
}

// Sorts the walk's errors in two: a link, a non-folder or an unusable name on the way means the
// record does not name an own folder, while anything else, such as a missing folder or denied
// access, stays a disk error with its system text.
bool is_refusal(const std::error_code& error) {
  return error == std::errc::too_many_symbolic_link_levels || error == std::errc::not_a_directory ||
         error == std::errc::invalid_argument;
}

// The record's own folder, each step below "modpacks" entered without
// following a link, the missing ones made when asked (with "modpacks").
std::expected<fs::Fd, OwnFolderFailure> reach_own_folder(const std::filesystem::path& mods_dir,
                                                         const std::filesystem::path& data_dir, bool make) {
  const std::filesystem::path root_path = modpacks_dir(data_dir);
  // Comes before written_steps, whose canonical() call on the root fails while "modpacks" does not
  // exist. A "modpacks" that is already there is no error for create_directories.
  if (make) {
    std::error_code error;
    std::filesystem::create_directories(root_path, error);
    if (error) return std::unexpected(OwnFolderFailure{false, error});
  }
  auto steps = written_steps(mods_dir, root_path);
  // The error stays empty because detail() does not read it for a refusal.
  if (!steps) return std::unexpected(OwnFolderFailure{true, {}});
  auto root = fs::open_folder(root_path);
  if (!root) return std::unexpected(OwnFolderFailure{false, root.error()});
  // Both calls start from the open descriptor, so renaming or replacing the path of "modpacks"
  // after this point does not change where the steps lead.
  auto folder = make ? fs::make_folder_beneath(*root, *steps) : fs::open_folder_beneath(*root, *steps);
  if (!folder) return std::unexpected(OwnFolderFailure{is_refusal(folder.error()), folder.error()});
  return std::move(*folder);
}

}  // namespace

std::optional<std::string> own_modpack_steps(const std::filesystem::path& mods_dir,
                                             const std::filesystem::path& data_dir) {
  // The folder is opened as a test only and the descriptor dropped at once, so the answer holds
  // for the moment of the call. Code that goes on to work in the folder keeps a descriptor
  // instead, as ModpackFolder does.
  if (!reach_own_folder(mods_dir, data_dir, false)) return std::nullopt;
  return written_steps(mods_dir, modpacks_dir(data_dir));
}

std::optional<std::filesystem::path> own_modpack_folder(const std::filesystem::path& mods_dir,
                                                        const std::filesystem::path& data_dir) {
  auto steps = own_modpack_steps(mods_dir, data_dir);
  if (!steps) return std::nullopt;
  // The path is rebuilt from the data folder, so a record that reached "modpacks/a" through a
  // linked spelling comes back in the launcher's own spelling.
  return modpacks_dir(data_dir) / *steps;
}

bool is_own_modpack_folder(const std::filesystem::path& mods_dir, const std::filesystem::path& data_dir) {
  return own_modpack_steps(mods_dir, data_dir).has_value();
}

std::expected<std::filesystem::path, OwnFolderFailure> make_own_modpack_folder(
    const std::filesystem::path& mods_dir, const std::filesystem::path& data_dir) {
  auto folder = reach_own_folder(mods_dir, data_dir, true);
  if (!folder) return std::unexpected(folder.error());
  return modpacks_dir(data_dir) / *written_steps(mods_dir, modpacks_dir(data_dir));
}

std::string OwnFolderFailure::detail(const std::filesystem::path& mods_dir,
                                     const std::filesystem::path& data_dir) const {
  if (!refused) return fs::disk_error_text(error);
  return "le dossier du modpack \"" + text::path_text(mods_dir) +
         "\" n'est pas dans le dossier des modpacks \"" + text::path_text(modpacks_dir(data_dir)) + "\"";
}

std::expected<ModpackFolder, OwnFolderFailure> ModpackFolder::open(const std::filesystem::path& mods_dir,
                                                                   const std::filesystem::path& data_dir) {
  auto folder = reach_own_folder(mods_dir, data_dir, false);
  if (!folder) return std::unexpected(folder.error());
  return ModpackFolder(std::move(*folder));
}

namespace {

// The data folder's "modpacks", made when missing, and the folder `id` made
// in it without following a link.
struct MadeFolder {
  // Kept beside the new folder because removing that folder later has to start from its parent;
  // ModpackFolder::make lets it close.
  fs::Fd modpacks;
  fs::Fd folder;
};

std::expected<MadeFolder, std::error_code> make_in_modpacks(const std::filesystem::path& data_dir,
                                                            std::string_view id) {
  const std::filesystem::path root_path = modpacks_dir(data_dir);
  std::error_code error;
  std::filesystem::create_directories(root_path, error);
  if (error) return std::unexpected(error);
  auto root = fs::open_folder(root_path);
  if (!root) return std::unexpected(root.error());
  // The id must be a single step. make_folder_beneath also takes several steps joined by "/", so
  // without this check an id such as "a/b" would make nested folders.
  if (!fs::is_safe_component(id)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  auto folder = fs::make_folder_beneath(*root, id);
  if (!folder) return std::unexpected(folder.error());
  return MadeFolder{std::move(*root), std::move(*folder)};
}

// `relative` split at its last step: the folder part ("" for none) and the name.
std::optional<std::pair<std::string_view, std::string_view>> split_file(std::string_view relative) {
  auto steps = fs::safe_components(relative);
  if (!steps || steps->empty()) return std::nullopt;
  const std::string_view name = steps->back();
  // The name is a view into `relative`, so the distance between the two pointers is the length of
  // the folder part: in "config/a/b.toml" the name starts at 9, which leaves "config/a/" with its
  // final separator. Both views are good only as long as the caller's text.
  return std::pair{relative.substr(0, static_cast<std::size_t>(name.data() - relative.data())), name};
}

std::unexpected<std::error_code> unsafe_name() {
  return std::unexpected(std::make_error_code(std::errc::invalid_argument));
}

}  // namespace

std::expected<ModpackFolder, std::error_code> ModpackFolder::make(const std::filesystem::path& data_dir,
                                                                  std::string_view id) {
  auto made = make_in_modpacks(data_dir, id);
  if (!made) return std::unexpected(made.error());
  return ModpackFolder(std::move(made->folder));
}

std::filesystem::path ModpackFolder::path() const { return fs::descriptor_path(root_); }

std::expected<std::filesystem::path, std::error_code> ModpackFolder::pinned(std::string_view relative) {
  auto steps = fs::safe_components(relative);
  if (!steps) return unsafe_name();
  if (steps->empty()) return path();
  std::string key;
  // The key is rebuilt from the steps, so "a/b" and "a\b" share one entry and one descriptor.
  for (std::string_view step : *steps) key += (key.empty() ? "" : "/") + std::string(step);
  auto known = folders_.find(key);
  if (known == folders_.end()) {
    auto made = fs::make_folder_beneath(root_, key);
    // Nothing is stored on a failure, so a later call for the same folder tries again.
    if (!made) return std::unexpected(made.error());
    known = folders_.emplace(key, std::move(*made)).first;
  }
  return fs::descriptor_path(known->second);
}

std::expected<std::filesystem::path, std::error_code> ModpackFolder::folder(std::string_view relative) {
  if (!fs::is_safe_relative(relative)) return unsafe_name();
  return pinned(relative);
}

std::expected<std::filesystem::path, std::error_code> ModpackFolder::file(std::string_view relative) {
  auto parts = split_file(relative);
  if (!parts) return unsafe_name();
  // A file at the top goes through root_ and adds nothing to folders_, so its path outlives
  // release_folders().
  auto folder = parts->first.empty() ? path() : pinned(parts->first);
  if (!folder) return std::unexpected(folder.error());
  return *folder / std::string(parts->second);
}

std::expected<FilePlace, std::error_code> ModpackFolder::place_file(std::string_view relative) const {
  return place(relative, true);
}

std::expected<FilePlace, std::error_code> ModpackFolder::existing_place(std::string_view relative) const {
  return place(relative, false);
}

std::expected<FilePlace, std::error_code> ModpackFolder::place(std::string_view relative, bool make) const {
  auto place = fs::file_place_beneath(root_, relative, make ? fs::Missing::make : fs::Missing::fail);
  if (!place) return std::unexpected(place.error());
  // Worked out before the next line moves the descriptor out of `place`.
  std::filesystem::path path = fs::descriptor_path(place->folder) / place->name;
  return FilePlace{std::move(place->folder), std::move(path)};
}

std::expected<NewModpackFolder, std::error_code> NewModpackFolder::make(const std::filesystem::path& data_dir,
                                                                        std::string id) {
  auto made = make_in_modpacks(data_dir, id);
  if (!made) return std::unexpected(made.error());
  // Built from the data folder rather than from the descriptor, since the record needs a path that
  // still means something once this value is gone. It also has to come before `id` is moved away
  // below.
  std::filesystem::path mods_dir = modpacks_dir(data_dir) / id;
  NewModpackFolder folder(std::move(made->modpacks), ModpackFolder(std::move(made->folder)),
                          std::move(mods_dir), std::move(id));
  // The mark first: from here on, whatever stops the install, the folder is
  // known as unfinished (and the value removes it on a failure here).
  const std::filesystem::path mark = folder.folder().path() / unfinished_mark;
  if (auto made = fs::write_file_atomic(mark, "installation Velmora Launcher inachevée\n"); !made)
    return std::unexpected(made.error());
  return folder;
}

// Returning from make() moves the value into its result, so a source that still counted as owner
// would delete the folder just made. kept_ is copied before the source is marked, which leaves at
// most one of the two values to remove the folder.
NewModpackFolder::NewModpackFolder(NewModpackFolder&& other) noexcept
    : modpacks_(std::move(other.modpacks_)),
      folder_(std::move(other.folder_)),
      mods_dir_(std::move(other.mods_dir_)),
      id_(std::move(other.id_)),
      kept_(other.kept_) {
  other.kept_ = true;  // the moved-from value owns nothing
}

NewModpackFolder::~NewModpackFolder() {
  // modpacks_ is still open in this body, as members are destroyed after it, so the removal can
  // start from there.
  if (kept_) return;
  folder_.reset();  // every descriptor it holds is free for the removal
  (void)fs::remove_tree_beneath(modpacks_, id_);
}

bool is_unfinished_mark_path(std::string_view relative) {
  auto steps = fs::safe_components(relative);
  // Only the first step counts: the mark's name followed by "/x" matches, "config/" followed by
  // the mark's name does not. An unsafe or empty path also gives false, so this answer does not
  // replace a check that the path is safe.
  return steps && !steps->empty() && steps->front() == unfinished_mark;
}

void remove_unfinished_mark(const std::filesystem::path& mods_dir, const std::filesystem::path& data_dir) {
  auto folder = reach_own_folder(mods_dir, data_dir, false);
  if (!folder) return;
  (void)fs::remove_file_beneath(*folder, unfinished_mark);
}

void delete_modpack_folder(const std::filesystem::path& mods_dir, const std::filesystem::path& data_dir) {
  const std::filesystem::path root_path = modpacks_dir(data_dir);
  // The steps are worked out here instead of through reach_own_folder, because the removal needs
  // the "modpacks" descriptor and the steps below it, not a descriptor of the folder itself.
  auto steps = written_steps(mods_dir, root_path);
  if (!steps) return;
  auto root = fs::open_folder(root_path);
  if (!root) return;
  // Only a real folder is deleted: a link standing in its place stays too.
  if (!fs::open_folder_beneath(*root, *steps)) return;
  (void)fs::remove_tree_beneath(*root, *steps);
}

void delete_item_file(const std::filesystem::path& mods_dir, const ModpackContentItem& item,
                      const std::filesystem::path& data_dir) {
  // The item's path is walked from the record's folder, so it is held to that one modpack and not
  // merely to "modpacks".
  auto folder = reach_own_folder(mods_dir, data_dir, false);
  if (!folder) return;
  (void)fs::remove_file_beneath(*folder, item_relative_path(item));
}

}  // namespace velmora::modpacks
