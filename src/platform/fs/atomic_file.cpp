/*
 * Writes a file under a temporary name, or with no name at all, and gives it the target's name
 * only at commit. Creation opens the temporary, writes go to its descriptor, and both commits run
 * through one routine that syncs, names, closes and renames in that order. Two flags record what
 * cleanup owes: one says a temporary name must be unlinked, the other that the open file has no
 * name yet. Destruction, move assignment and failed commits share the same cleanup.
 */
#include "platform/fs/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/fs/beneath.h"
#include "platform/fs/files.h"
#include "platform/fs/safe_path.h"
#include "platform/fs/scratch_file.h"
#include "platform/fs/whole_io.h"

namespace velmora::fs {
namespace {

// O_EXCL: a fresh name of our own, never a file or link planted there before.
constexpr int create_flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;

std::unexpected<std::error_code> invalid() {
  return std::unexpected(std::make_error_code(std::errc::invalid_argument));
}

}  // namespace

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

std::expected<AtomicFile, std::error_code> AtomicFile::create(const std::filesystem::path& target,
                                                              AtomicFileOptions options) {
  // A path ending in a separator has no file name, so there is nothing to rename onto.
  if (target.filename().empty()) return invalid();
  AtomicFile file(Fd(), temporary_sibling(target).string(), target.string(), options.sync);
  if (auto opened = file.open_file(options.mode, options.nameless); !opened)
    return std::unexpected(opened.error());
  return file;
}

std::expected<AtomicFile, std::error_code> AtomicFile::create_in(const Fd& folder, std::string_view name,
                                                                 AtomicFileOptions options) {
  // A name with a separator or ".." would let the later openat and renameat leave the given
  // folder.
  if (!is_safe_component(name)) return invalid();
  Fd copy(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy) return std::unexpected(last_error());
  const std::string target(name);
  AtomicFile file(std::move(copy), temporary_sibling(target).string(), target, options.sync);
  if (auto opened = file.open_file(options.mode, options.nameless); !opened)
    return std::unexpected(opened.error());
  return file;
}

AtomicFile::~AtomicFile() { discard(); }

// Clearing the source's flags hands over the duty to clean up; otherwise the source's destructor
// would unlink the temporary now held here.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      file_(std::move(other.file_)),
      temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)),
      sync_(other.sync_),
      pending_(std::exchange(other.pending_, false)),
      nameless_(std::exchange(other.nameless_, false)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    // Must come before the members are replaced, while folder_ and temporary_ still name the old
    // temporary.
    discard();
    folder_ = std::move(other.folder_);
    file_ = std::move(other.file_);
    temporary_ = std::move(other.temporary_);
    target_ = std::move(other.target_);
    sync_ = other.sync_;
    pending_ = std::exchange(other.pending_, false);
    nameless_ = std::exchange(other.nameless_, false);
  }
  return *this;
}

// A failed write leaves the temporary pending and does not block a commit, so the caller must drop
// the file instead of committing it.
std::expected<void, std::error_code> AtomicFile::write(std::string_view bytes) {
  if (!file_) return invalid();
  return write_all(file_.get(), bytes);
}

// With AT_FDCWD the *at calls treat the stored names as ordinary paths, so both forms of target
// share the same code.
int AtomicFile::folder_fd() const { return folder_ ? folder_.get() : AT_FDCWD; }

std::filesystem::path AtomicFile::folder_path() const {
  if (folder_) return descriptor_path(folder_);
  return folder_of(target_);
}

std::expected<void, std::error_code> AtomicFile::open_file(mode_t mode, bool nameless) {
  if (nameless) {
    auto file = open_nameless_file(folder_path(), mode);
    if (file) {
      file_ = std::move(*file);
      nameless_ = true;
      return {};
    }
    // Only a lack of support falls back to a named temporary; other errors, such as a full disk,
    // are reported.
    if (file.error() != std::errc::operation_not_supported) return std::unexpected(file.error());
  }
  file_ = Fd(::openat(folder_fd(), temporary_.c_str(), create_flags, mode));
  if (!file_) return std::unexpected(last_error());
  // Set only once the exclusive open has succeeded, so cleanup never unlinks a name this object
  // did not create.
  pending_ = true;
  return {};
}

// Links a nameless file under the temporary name, for the rename to move.
std::expected<void, std::error_code> AtomicFile::give_name() {
  const std::filesystem::path temporary =
      folder_ ? folder_path() / temporary_ : std::filesystem::path(temporary_);
  // If linking fails the flags stay as they were, and the caller's cleanup closes the file without
  // unlinking a name.
  if (auto named = name_nameless_file(file_, temporary); !named) return named;
  nameless_ = false;
  pending_ = true;
  return {};
}

// Can be repeated: the first call clears both flags, so a later one finds nothing to remove.
void AtomicFile::discard() {
  file_.reset();
  if (pending_) ::unlinkat(folder_fd(), temporary_.c_str(), 0);
  pending_ = false;
  nameless_ = false;
}

std::expected<void, std::error_code> AtomicFile::commit() { return put_in_place(Commit::replace); }

std::expected<void, std::error_code> AtomicFile::commit_new() { return put_in_place(Commit::no_replace); }

// Gives the temporary the target's name without replacing what is there:
// renameat2 where the file system takes it, else a hard link (which never
// replaces either) and the temporary's name removed.
std::expected<void, std::error_code> AtomicFile::rename_no_replace() const {
  const int folder = folder_fd();
  if (::renameat2(folder, temporary_.c_str(), folder, target_.c_str(), RENAME_NOREPLACE) == 0) return {};
  // These two errors mean the kernel or file system lacks the no-replace rename. Others, EEXIST
  // among them, are final.
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(last_error());
  if (::linkat(folder, temporary_.c_str(), folder, target_.c_str(), 0) != 0)
    return std::unexpected(last_error());
  ::unlinkat(folder, temporary_.c_str(), 0);
  return {};
}

// `done` starts as success and keeps the first error; later steps are skipped once it is set,
// except the close.
std::expected<void, std::error_code> AtomicFile::put_in_place(Commit how) {
  if ((!pending_ && !nameless_) || !file_) return invalid();
  const bool durable = sync_ == Sync::durable;
  std::expected<void, std::error_code> done;
  // Synced before the rename, so that a crash cannot leave the target's name on content that never
  // reached the disk.
  if (durable && ::fsync(file_.get()) != 0) done = std::unexpected(last_error());
  // Linking works through the open descriptor, so it has to precede the close.
  if (done && nameless_) done = give_name();
  // Closed even after an earlier failure. Its own error counts only when nothing failed before,
  // and then prevents the rename.
  if (auto closed = file_.close(); done && !closed) done = closed;
  if (done && how == Commit::replace &&
      ::renameat(folder_fd(), temporary_.c_str(), folder_fd(), target_.c_str()) != 0)
    done = std::unexpected(last_error());
  if (done && how == Commit::no_replace) done = rename_no_replace();
  if (!done) {
    discard();
    return done;
  }
  // The temporary name is used up; left pending, the destructor would unlink whatever bears that
  // name by then.
  pending_ = false;
  // Makes the rename itself durable; a failure here does not undo the write.
  if (durable) {
    // The path form holds no folder descriptor, so the folder is opened just for this sync.
    if (folder_)
      ::fsync(folder_.get());
    else if (Fd dir(::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
      ::fsync(dir.get());
  }
  return {};
}

}  // namespace velmora::fs
