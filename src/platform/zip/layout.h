// Where each entry's bytes lie in an archive, read from the archive's own
// records: libzip keeps the local headers' offsets to itself.
//
// Each entry (its local header, name, extra field and data) must lie apart
// from every other and before the central directory, as Info-ZIP's UnZip and
// CPython's zipfile demand: ten central entries naming one local entry would
// unpack it ten times, and a thousand would write a thousand times the
// archive's size. An entry whose local header lies past the end, or is no
// local header, makes the archive as damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmora::zip::detail {

// Fills `size` bytes from `offset` of the archive; false when they are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, char* out, std::size_t size)>;

// Why the archive of `archive_size` bytes, of which libzip read `entries`
// entries, is refused: libzip's "Zip archive inconsistent" for records that
// do not hold together, "entrées qui se chevauchent" for shared bytes; none
// when its entries lie apart.
std::optional<std::string> layout_problem(const ReadAt& read, std::uint64_t archive_size,
                                          std::size_t entries);

}  // namespace velmora::zip::detail
