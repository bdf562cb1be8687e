// The one way a file is put in place whole: written under a temporary sibling
// name (files.h: temporary_sibling, so that start-up's sweep knows it),
// renamed over its target by commit() (or put there by commit_new() only
// when nothing is there yet), removed when dropped uncommitted. A
// destructor never commits: a write cut short leaves the old file, or none.
//
// The target is named either by a path or by a folder descriptor and one name
// in it. The second form never follows a link to reach the folder, as far as
// the caller reached it without following one (beneath.h: open_folder_beneath,
// make_folder_beneath). In both forms a link standing at the target's name is
// replaced by the file, never followed.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/fs/fd.h"

namespace velmora::fs {

// Whether commit() makes the file and its rename durable (fsync of the file,
// then of its folder): store files ask for it, downloads need not.
enum class Sync { none, durable };

struct AtomicFileOptions {
  mode_t mode = 0600;  // given at creation, before the umask
  Sync sync = Sync::none;
  bool nameless = false;  // no name until commit(), where the file system allows
};

// The folder a file at `path` is in: "." for a bare name.
std::filesystem::path folder_of(const std::filesystem::path& path);

class AtomicFile {
 public:
  // A new temporary sibling of `target`; its folder must exist.
  static std::expected<AtomicFile, std::error_code> create(const std::filesystem::path& target,
                                                           AtomicFileOptions options = {});
  // A new temporary beside `name` in the folder open at `folder`; `name` is
  // one component (no separator, not "." nor ".."), else EINVAL. The folder
  // descriptor is copied: it need not outlive the file.
  static std::expected<AtomicFile, std::error_code> create_in(const Fd& folder, std::string_view name,
                                                              AtomicFileOptions options = {});

  ~AtomicFile();
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Appends the whole of `bytes`.
  std::expected<void, std::error_code> write(std::string_view bytes);
  // The open temporary, for writers that need a descriptor (libzip, streams);
  // -1 once committed.
  int fd() const { return file_.get(); }

  // Flushes (when durable), closes and renames the file over its target. On
  // any failure the temporary is removed and the target left as it was; the
  // value is spent either way (a second commit gives EINVAL).
  std::expected<void, std::error_code> commit();
  // The same, but never over a file already at the target: EEXIST then (the
  // temporary removed, that file left as it is). Of two writers racing for
  // one name, exactly one wins.
  std::expected<void, std::error_code> commit_new();

 private:
  enum class Commit { replace, no_replace };
  AtomicFile(Fd folder, std::string temporary, std::string target, Sync sync)
      : folder_(std::move(folder)),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        sync_(sync) {}
  int folder_fd() const;
  // The folder as a path: the target's folder, or the descriptor's own entry in /proc.
  std::filesystem::path folder_path() const;
  std::expected<void, std::error_code> open_file(mode_t mode, bool nameless);
  std::expected<void, std::error_code> give_name();
  std::expected<void, std::error_code> put_in_place(Commit how);
  std::expected<void, std::error_code> rename_no_replace() const;
  void discard();

  Fd folder_;  // none for the path form: the names are then whole paths
  Fd file_;
  std::string temporary_;
  std::string target_;
  Sync sync_ = Sync::none;
  bool pending_ = false;   // a temporary exists that is ours to remove
  bool nameless_ = false;  // the file has no name yet
};

}  // namespace velmora::fs
