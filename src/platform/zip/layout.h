// Where each entry's bytes lie in an archive, read from the archive's own
// records: libzip keeps the local headers' offsets to itself.
//
// Each entry (its local header, name, extra field and data) must lie apart
// from every other and before the central directory, as Info-ZIP's UnZip and
// CPython's zipfile demand: ten central entries naming one local entry would
// unpack it ten times, and a thousand would write a thousand times the
// archive's size. An entry whose local header lies past the end, or is no
// local header, makes the archive as damaged; one whose local header names
// another file than its central record is refused, as CPython's zipfile does.
//
// The directory judged is the one libzip read, and the one that zipfile and
// UnZip read: that of the closing end record, the last in the archive's last
// 64 KiB. They read it where it ends, right before that record (and its
// zip64 record and locator), libzip where the record says it starts, so a
// record that states another offset is refused whole (two archives glued
// together, an end record hidden in an archive's comment). So is one whose
// zip64 locator points elsewhere than right before itself (zipfile reads the
// zip64 record there, libzip and UnZip where the locator points), or whose
// zip64 record disagrees with a value the 32-bit record gives (one not left
// at its all-ones mark), which UnZip then keeps where libzip takes the zip64
// one. libzip tries every end record in the last 64 KiB and keeps the
// directory whose entries span the most bytes, so another record naming
// another directory with entries makes the archive refused too; an empty
// zip file stored near the end names an empty directory and is passed over.
// Each central record must give libzip's entry at its index: its name, its
// sizes.
//
// The central directory is read in bounded pieces: the check holds no copy
// of it beside libzip's own, only a few bytes for each entry's place.
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmora::zip::detail {

// Fills `size` bytes from `offset` of the archive; false when they are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, char* out, std::size_t size)>;

// Why the archive of `archive_size` bytes, which libzip opened as `archive`,
// is refused: libzip's "Zip archive inconsistent" for records that do not
// hold together or disagree with libzip's entries, or one of the refusal
// texts of reader.h; none when its entries lie apart.
std::optional<std::string> layout_problem(const ReadAt& read, std::uint64_t archive_size, zip_t* archive);

}  // namespace velmora::zip::detail
