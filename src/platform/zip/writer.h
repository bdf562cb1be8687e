// Writing zip archives with deflate, over libzip. The archive is built in a
// temporary sibling and renamed over the target when closed, so a failed
// write leaves the old file or none. Options make an archive the same bytes
// for the same content: one deflate level, one time and one mode for every
// entry (an archive shared between players needs level 6, a fixed time and
// mode 100644).
//
// Entries are only named until close(): then their content is read and
// deflated on `threads` worker threads, ahead of the entry being written, and
// libzip writes each entry's deflated data, in the order of the entries, as
// it would have deflated it itself (zlib's raw deflate with libzip's
// settings). The bytes of the archive are therefore the same for any number
// of threads. Memory stays bounded: the start of an entry's deflated data
// waits in memory, the rest of a large one in an unnamed work file beside the
// target, which the system removes however the writer ends. The workers run
// ahead by at most 24 MB of deflated data in memory and 256 MB in work files,
// besides the entries being deflated.
#pragma once

#include <cstdint>
#include <ctime>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/fs/fd.h"
#include "platform/zip/reader.h"

namespace velmora::zip {

struct WriterOptions {
  // zlib's deflate level, 1 (fastest) to 9 (smallest); 0 is libzip's default,
  // which is 9. libzip marks levels 1, 2, 8 and 9 in an entry's flags when it
  // deflates itself; handed deflated data, it leaves those two flag bits at
  // the normal level's 0 (readers ignore them; level 6 is unchanged).
  int compression_level = 0;
  // The time of every entry, written as zip writes times (local time, in
  // steps of two seconds); none: the time of writing, or the source file's.
  std::optional<std::time_t> modification_time;
  // The Unix mode of every entry, folders included (0100644: a plain file
  // readable by all); none: libzip's own.
  std::optional<std::uint32_t> unix_mode;
  // The threads that deflate the entries while the archive is written (0
  // counts as 1).
  unsigned threads = 1;
};

// As many threads as the processors this process may run on, at most 8.
unsigned all_cores_threads();

// Gives an entry's source open for reading; called on a worker thread when
// the entry's turn comes, so that only the files being deflated are open.
using Opener = std::function<std::expected<fs::Fd, std::error_code>()>;
// Sees each piece of a file entry's content as it is read, in order, on the
// thread that deflates it.
using Tap = std::function<void(std::string_view piece)>;
// Gives an entry's content when the writer reaches it, once every entry
// before it has been read and written (an index of what came before).
using Producer = std::function<std::string()>;

// Why close() failed: `source` is set when an entry's source could not be
// opened or read (the system's error, which `cause` tells too); otherwise the
// archive could not be written (libzip's wording).
struct WriteError {
  std::string cause;
  std::error_code source;
  const std::string& text() const { return cause; }
};

class Writer {
 public:
  static Result<Writer> create(const std::filesystem::path& path, const WriterOptions& options = {});

  ~Writer();  // discards an archive that was never closed
  Writer(Writer&&) noexcept;
  Writer& operator=(Writer&&) noexcept;

  // `name` uses "/" between folders. Adding a file's name again replaces the
  // first entry of that name, which is then never read: the name is written
  // in the later place, after every entry added before it.
  Result<void> add_bytes(std::string_view name, std::string bytes);
  // The file at `source`, opened when its entry is deflated.
  Result<void> add_file(std::string_view name, const std::filesystem::path& source);
  // The file `open` gives, its content shown to `tap` (if any) as it is read.
  // `size`, when known, is the size the file is expected to have: a large
  // entry is then deflated early, beside those before it, rather than alone
  // at the end. It changes no byte of the archive.
  Result<void> add_file(std::string_view name, Opener open, Tap tap = {}, std::uint64_t size = 0);
  Result<void> add_produced(std::string_view name, Producer produce);
  Result<void> add_directory(std::string_view name);
  // Reads, deflates and writes every entry, then renames the archive over the
  // target. A source that fails fails the close with its error: the failure
  // of the first such entry in the archive's order, whatever the threads'
  // timing. The workers then stop and nothing is left but the old target, if
  // any.
  std::expected<void, WriteError> close();

 private:
  struct Impl;
  explicit Writer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::zip
