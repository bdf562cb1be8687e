// Putting archive entries on disk as files: one entry streamed into a file
// (fs/atomic_file.h: written under a temporary sibling name, renamed into
// place whole), or every file of an archive into a folder. Nothing of an entry
// is held whole in memory, whatever its size.
//
// The files are created like any other file the user makes (0666 before the
// umask), as the downloads are. A link standing at a target's name is
// replaced by the file, never followed.
//
// An entry is damaged when its data fails on the way (a checksum, a method
// error) or when it yields more or fewer bytes than the archive declares for
// it (reader.h); its file is then never put in place.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/fs/fd.h"
#include "platform/zip/reader.h"

namespace velmora::zip {

struct ExtractError {
  enum class Kind {
    not_opened,  // the entry could not even be opened (or listed): `cause` says why
    damaged,     // the entry's data failed on the way or ended short: `cause`
    disk,        // a file or folder could not be made or written: `system`
  };
  Kind kind = Kind::damaged;
  std::string cause;         // the reader's own wording, for not_opened and damaged
  std::error_code system{};  // for disk
  // `cause`, or the system's message with its number for a disk failure.
  std::string text() const;
};

template <class T>
using ExtractResult = std::expected<T, ExtractError>;

// Streams entry `index` into the file `target`, whose folder must exist.
ExtractResult<void> extract_entry(const Archive& archive, std::size_t index,
                                  const std::filesystem::path& target);
// The same into `name` (one component) in the folder open at `folder`, which
// is never reached again by path.
ExtractResult<void> extract_entry(const Archive& archive, std::size_t index, const fs::Fd& folder,
                                  std::string_view name);

// Whether a file entry of that name is extracted.
using EntryFilter = std::function<bool(std::string_view name)>;
// Where below the folder a file entry of that name is written (its own name
// or another relative one), or none to pass it over.
using EntryPlacement = std::function<std::optional<std::string>(std::string_view name)>;

// Writes every file entry that `wanted` takes into `folder` (made as needed,
// as are the sub-folders the names hold), in archive order, replacing files
// already there. Passed over without a word: folder entries and names that
// would leave `folder` or not fit below it (fs/safe_path.h). The sub-folders are reached from
// `folder`'s descriptor without following a link (fs/beneath.h): a link or a
// file standing as one of them is the disk's failure. The first failure ends
// it; the files written before it stay.
ExtractResult<void> extract_files(const Archive& archive, const std::filesystem::path& folder,
                                  const EntryFilter& wanted);
// The same, each file entry written where `place` puts it; the name it gives
// is held to the tests above in place of the entry's own.
ExtractResult<void> extract_files_placed(const Archive& archive, const std::filesystem::path& folder,
                                         const EntryPlacement& place);

}  // namespace velmora::zip
