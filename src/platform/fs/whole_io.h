// The one loop each that reads a descriptor to its end, reads `size` bytes at
// an offset (fewer only at the end of the file) and writes a whole buffer to
// it, resuming after interrupted and partial calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora::fs {

// Everything up to the end; EFBIG as soon as more than `limit` bytes came.
std::expected<std::string, std::error_code> read_all(int fd, std::size_t limit = SIZE_MAX);
// How many bytes were read into `out`, the descriptor's position left as it is.
std::expected<std::size_t, std::error_code> read_at(int fd, std::uint64_t offset, char* out,
                                                    std::size_t size);
std::expected<void, std::error_code> write_all(int fd, std::string_view bytes);

}  // namespace velmora::fs
