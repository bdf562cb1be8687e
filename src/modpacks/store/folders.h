// Which folders and files the launcher deletes for a modpack record.
//
// A record names its folder by a full path (`mods_dir`), and the file may be
// edited by hand: only a real folder below the data folder's "modpacks" is the
// launcher's own, and deleting in it never follows a link at any step (see
// fs/beneath.h), so a step swapped for a link between the check and the
// deletion makes the deletion fail instead of reaching another folder. A path
// holding a NUL byte names nothing: the system would read a shorter one.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "modpacks/store/records.h"
#include "platform/fs/fd.h"

namespace velmora::modpacks {

// The steps from the data folder's "modpacks" down to `mods_dir` ("/" between
// them, "." and ".." taken out as written), when that is a real folder (not a
// link) there: the only folders the launcher deletes with everything in them.
// The system resolves "link/.." through the link, so the steps, not
// `mods_dir` as written, name the folder checked.
std::optional<std::string> own_modpack_steps(const std::filesystem::path& mods_dir,
                                             const std::filesystem::path& data_dir);

// That folder spelt as a full path below the data folder's "modpacks".
std::optional<std::filesystem::path> own_modpack_folder(const std::filesystem::path& mods_dir,
                                                        const std::filesystem::path& data_dir);
bool is_own_modpack_folder(const std::filesystem::path& mods_dir, const std::filesystem::path& data_dir);

// Why a record's folder cannot be played in or written to: `refused` when it
// lies outside the data folder's "modpacks", or a step of it is a link or not
// a folder; otherwise `error` says why a step could not be opened or made.
struct OwnFolderFailure {
  bool refused = false;
  std::error_code error;

  // What follows "erreur disque: " in the commands' answer: "le dossier du
  // modpack \"{mods_dir}\" n'est pas dans le dossier des modpacks
  // \"{modpacks}\"" when refused, else the system's text.
  std::string detail(const std::filesystem::path& mods_dir, const std::filesystem::path& data_dir) const;
};

// The record's own folder made ready for the game to run in: every step
// below the data folder's "modpacks" entered without following a link, the
// missing ones made (the "modpacks" folder too). The folder is spelt below
// "modpacks", as own_modpack_folder does.
std::expected<std::filesystem::path, OwnFolderFailure> make_own_modpack_folder(
    const std::filesystem::path& mods_dir, const std::filesystem::path& data_dir);

// Where one file goes, for as long as the value lives: its folder held open
// (reached without following a link) and `path` naming the file through that
// descriptor (fs::descriptor_path).
struct FilePlace {
  fs::Fd folder;
  std::filesystem::path path;
};

// A modpack's own folder as the commands that write into it reach it: from the
// data folder's "modpacks" down, every step opened without following a link,
// and each folder a file goes into made and opened the same way. The paths it
// gives name those opened folders themselves (fs::descriptor_path), so a step
// swapped for a link after it was opened is not followed either. A link met
// on the way is ELOOP, a file where a folder belongs ENOTDIR, an unsafe
// relative name EINVAL: the writers answer their disk text.
//
// Two forms: the writers that go one file at a time (an archive's overrides,
// a shared modpack's files) take a FilePlace per file, so they hold one
// folder open however many the archive spans; the paths of folder() and
// file() stay good for as long as the ModpackFolder lives or until
// release_folders(), for writers that hand them on (the transfer pool).
class ModpackFolder {
 public:
  // The record's own folder, which must exist: the folder of a modpack
  // deleted meanwhile is never made again.
  static std::expected<ModpackFolder, OwnFolderFailure> open(const std::filesystem::path& mods_dir,
                                                             const std::filesystem::path& data_dir);
  // A new modpack's folder "modpacks/<id>", made (with "modpacks") when missing.
  static std::expected<ModpackFolder, std::error_code> make(const std::filesystem::path& data_dir,
                                                            std::string_view id);

  // The folder itself.
  std::filesystem::path path() const;
  // The folder `relative` below it ("/" or "\" between steps), made when
  // missing; kept open as long as this value.
  std::expected<std::filesystem::path, std::error_code> folder(std::string_view relative);
  // Where the file `relative` is written: inside its folder, made when
  // missing and kept open as long as this value.
  std::expected<std::filesystem::path, std::error_code> file(std::string_view relative);
  // How many folders folder() and file() hold open, and their closing: the
  // paths they gave name nothing any more (a writer reaching many folders
  // goes in batches this way).
  std::size_t held_folders() const { return folders_.size(); }
  void release_folders() { folders_.clear(); }

  // Where the file `relative` is written, its folder made when missing and
  // open only as long as the place.
  std::expected<FilePlace, std::error_code> place_file(std::string_view relative) const;
  // Where the file `relative` is, its folder not made (ENOENT when missing).
  std::expected<FilePlace, std::error_code> existing_place(std::string_view relative) const;

 private:
  friend class NewModpackFolder;
  explicit ModpackFolder(fs::Fd root) : root_(std::move(root)) {}
  std::expected<std::filesystem::path, std::error_code> pinned(std::string_view relative);
  std::expected<FilePlace, std::error_code> place(std::string_view relative, bool make) const;

  fs::Fd root_;
  std::map<std::string, fs::Fd, std::less<>> folders_;  // by relative name, "/" between steps
};

// The file a new modpack's folder holds from its making until its record is
// stored (unfinished.h): a folder below "modpacks" holding it that no record
// names is an install cut short, the launcher's to remove.
inline constexpr std::string_view unfinished_mark = ".velmora-unfinished";

// Whether the safe relative path `relative` ("/" or "\" between steps) leads
// to the mark's name at a modpack folder's top, as the file itself or as a
// folder on the way. No archive, index or update writes there, so a mark is
// only ever the launcher's own: one from a release would keep a player's
// folder "unfinished" for good, and in a new folder, where the real mark
// stands, it would take its place or fail the install.
bool is_unfinished_mark_path(std::string_view relative);

// A modpack folder made by a command that may still fail before its record is
// stored: removed with all it holds when the value goes (nothing of the
// player's is in it yet), unless kept. The removal closes the folder's own
// descriptors first and goes from the "modpacks" folder it was made in, so a
// command that failed for want of descriptors still leaves nothing. The
// folder is made with the unfinished mark in it, before anything else; a kept
// folder keeps the mark until its record is stored.
class NewModpackFolder {
 public:
  static std::expected<NewModpackFolder, std::error_code> make(const std::filesystem::path& data_dir,
                                                               std::string id);
  ~NewModpackFolder();
  NewModpackFolder(NewModpackFolder&& other) noexcept;
  NewModpackFolder& operator=(NewModpackFolder&&) = delete;

  ModpackFolder& folder() { return *folder_; }
  const std::string& id() const { return id_; }
  // The full path the record names it by.
  const std::filesystem::path& mods_dir() const { return mods_dir_; }
  // The command succeeded: the folder stays.
  void keep() { kept_ = true; }

 private:
  NewModpackFolder(fs::Fd modpacks, ModpackFolder folder, std::filesystem::path mods_dir, std::string id)
      : modpacks_(std::move(modpacks)),
        folder_(std::move(folder)),
        mods_dir_(std::move(mods_dir)),
        id_(std::move(id)) {}

  fs::Fd modpacks_;
  std::optional<ModpackFolder> folder_;
  std::filesystem::path mods_dir_;
  std::string id_;
  bool kept_ = false;
};

// Takes the unfinished mark out of the record's own folder, once its record
// is stored; a mark that is not a regular file there stays.
void remove_unfinished_mark(const std::filesystem::path& mods_dir, const std::filesystem::path& data_dir);

// Deletes the record's own folder with everything in it; anything else is
// left alone. Failures are ignored, as the commands answer the same.
void delete_modpack_folder(const std::filesystem::path& mods_dir, const std::filesystem::path& data_dir);

// Deletes the item's file (placed as item_relative_path says) inside the
// record's own folder, when it is a regular file there; a name leaving the
// folder, a folder, a link or a missing file deletes nothing.
void delete_item_file(const std::filesystem::path& mods_dir, const ModpackContentItem& item,
                      const std::filesystem::path& data_dir);

}  // namespace velmora::modpacks
