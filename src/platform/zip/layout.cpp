#include "platform/zip/layout.h"

#include <zip.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace velmora::zip::detail {
namespace {

// The records' fixed parts (APPNOTE 4.3), their signatures and lengths.
constexpr std::uint32_t local_signature = 0x04034b50;
constexpr std::uint32_t central_signature = 0x02014b50;
constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::uint32_t zip64_end_signature = 0x06064b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::size_t local_length = 30;
constexpr std::size_t central_length = 46;
constexpr std::size_t end_length = 22;
constexpr std::size_t zip64_end_length = 56;
constexpr std::size_t zip64_locator_length = 20;
constexpr std::size_t max_comment = 0xFFFF;
constexpr std::uint16_t zip64_extra_id = 0x0001;

std::uint64_t little(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}
std::uint16_t u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(little(bytes, at, 2));
}
std::uint32_t u32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(little(bytes, at, 4));
}
std::uint64_t u64(std::string_view bytes, std::size_t at) { return little(bytes, at, 8); }

std::string inconsistent() {
  zip_error_t error;
  zip_error_init_with_code(&error, ZIP_ER_INCONS);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

struct Directory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
};

struct Span {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

class Layout {
 public:
  Layout(const ReadAt& read, std::uint64_t archive_size) : read_(read), size_(archive_size) {}

  std::optional<std::string> check(std::size_t entries) {
    auto directory = find_directory();
    if (!directory || directory->entries != entries) return inconsistent();
    std::string records;
    if (!bytes(directory->offset, directory->size, records)) return inconsistent();
    std::vector<Span> spans;
    spans.reserve(entries);
    std::size_t at = 0;
    for (std::size_t i = 0; i < entries; ++i) {
      auto span = entry_span(records, at, directory->offset);
      if (!span) return inconsistent();
      spans.push_back(*span);
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < spans.size(); ++i)
      if (spans[i].begin < spans[i - 1].end) return std::string("entrées qui se chevauchent");
    return std::nullopt;
  }

 private:
  bool bytes(std::uint64_t offset, std::uint64_t count, std::string& out) const {
    if (offset > size_ || count > size_ - offset) return false;
    out.resize(static_cast<std::size_t>(count));
    return count == 0 || read_(offset, out.data(), out.size());
  }

  // The end record nearest the end of the archive, and the zip64 one it
  // points to when a locator stands before it, as libzip reads them.
  std::optional<Directory> find_directory() const {
    const std::uint64_t tail_length = std::min<std::uint64_t>(size_, end_length + max_comment);
    std::string tail;
    if (tail_length < end_length || !bytes(size_ - tail_length, tail_length, tail)) return std::nullopt;
    for (std::size_t at = tail.size() - end_length + 1; at-- > 0;) {
      if (u32(tail, at) != end_signature) continue;
      const std::uint64_t end_offset = size_ - tail_length + at;
      Directory directory{u32(tail, at + 16), u32(tail, at + 12), u16(tail, at + 10)};
      if (auto wide = zip64_directory(end_offset)) directory = *wide;
      if (directory.offset <= end_offset && directory.size <= end_offset - directory.offset) return directory;
    }
    return std::nullopt;
  }

  std::optional<Directory> zip64_directory(std::uint64_t end_offset) const {
    std::string locator;
    if (end_offset < zip64_locator_length ||
        !bytes(end_offset - zip64_locator_length, zip64_locator_length, locator) ||
        u32(locator, 0) != zip64_locator_signature)
      return std::nullopt;
    std::string record;
    if (!bytes(u64(locator, 8), zip64_end_length, record) || u32(record, 0) != zip64_end_signature)
      return std::nullopt;
    return Directory{u64(record, 48), u64(record, 40), u64(record, 32)};
  }

  // The bytes of the entry whose central record starts at `at` (moved past
  // it), checked against its local header; none when they do not hold.
  std::optional<Span> entry_span(std::string_view records, std::size_t& at, std::uint64_t directory) const {
    if (records.size() - at < central_length || u32(records, at) != central_signature) return std::nullopt;
    std::uint64_t compressed = u32(records, at + 20);
    const std::uint64_t uncompressed = u32(records, at + 24);
    std::uint64_t offset = u32(records, at + 42);
    const std::size_t name = u16(records, at + 28);
    const std::size_t extra = u16(records, at + 30);
    const std::size_t comment = u16(records, at + 32);
    const std::size_t length = central_length + name + extra + comment;
    if (records.size() - at < length) return std::nullopt;
    if (!widen(records.substr(at + central_length + name, extra), uncompressed, compressed, offset))
      return std::nullopt;
    at += length;

    std::string local;
    if (!bytes(offset, local_length, local) || u32(local, 0) != local_signature) return std::nullopt;
    const std::uint64_t data = offset + local_length + u16(local, 26) + u16(local, 28);
    if (data > directory || compressed > directory - data) return std::nullopt;
    return Span{offset, data + compressed};
  }

  // The zip64 extra field's sizes and offset, for the fields the central
  // record leaves at their all-ones mark (in its order: sizes, then offset).
  static bool widen(std::string_view extra, std::uint64_t uncompressed, std::uint64_t& compressed,
                    std::uint64_t& offset) {
    constexpr std::uint64_t mark = 0xFFFFFFFF;
    for (std::size_t at = 0; extra.size() - at >= 4;) {
      const std::uint16_t id = u16(extra, at);
      const std::size_t length = u16(extra, at + 2);
      if (extra.size() - at - 4 < length) return false;
      if (id == zip64_extra_id) {
        std::string_view field = extra.substr(at + 4, length);
        std::size_t next = 0;
        const auto take = [&](std::uint64_t& value) {
          if (field.size() - next < 8) return false;
          value = u64(field, next);
          next += 8;
          return true;
        };
        std::uint64_t ignored = 0;
        if (uncompressed == mark && !take(ignored)) return false;
        if (compressed == mark && !take(compressed)) return false;
        if (offset == mark && !take(offset)) return false;
        return true;
      }
      at += 4 + length;
    }
    return true;
  }

  const ReadAt& read_;
  std::uint64_t size_;
};

}  // namespace

std::optional<std::string> layout_problem(const ReadAt& read, std::uint64_t archive_size,
                                          std::size_t entries) {
  return Layout(read, archive_size).check(entries);
}

}  // namespace velmora::zip::detail
