#include "platform/zip/layout.h"

#include <algorithm>
#include <array>
#include <expected>
#include <string_view>
#include <vector>

#include "platform/zip/reader.h"

namespace velmora::zip::detail {
namespace {

// The records' fixed parts (APPNOTE 4.3), their signatures and lengths.
constexpr std::uint32_t local_signature = 0x04034b50;
constexpr std::uint32_t central_signature = 0x02014b50;
constexpr std::uint32_t zip64_end_signature = 0x06064b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::string_view end_signature = "PK\x05\x06";
constexpr std::size_t local_length = 30;
constexpr std::size_t central_length = 46;
constexpr std::size_t end_length = 22;
constexpr std::size_t zip64_end_length = 56;
constexpr std::size_t zip64_locator_length = 20;
constexpr std::size_t zip64_records_length = zip64_end_length + zip64_locator_length;
constexpr std::size_t max_comment = 0xFFFF;
constexpr std::uint16_t zip64_extra_id = 0x0001;
constexpr std::uint16_t unicode_path_extra_id = 0x7075;
// Room for the longest central record: its fixed part and three 64 KiB fields.
constexpr std::size_t window_capacity = 256 * 1024;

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
  bool operator==(const Directory&) const = default;
};

// The directory that a 32-bit end record names.
Directory narrow_directory(std::string_view end) { return {u32(end, 16), u32(end, 12), u16(end, 10)}; }
// The directory that a zip64 end record names.
Directory wide_directory(std::string_view record) {
  return {u64(record, 48), u64(record, 40), u64(record, 32)};
}

// Each value of the 32-bit end record and its zip64 counterpart (APPNOTE
// 4.3.14, 4.3.16): the disk numbers, the entry counts, the directory's size
// and offset, where they lie and their widths.
struct Widened {
  std::size_t narrow_at;
  std::size_t narrow_width;
  std::size_t wide_at;
  std::size_t wide_width;
};
constexpr std::array<Widened, 6> widened_values{
    {{4, 2, 16, 4}, {6, 2, 20, 4}, {8, 2, 24, 8}, {10, 2, 32, 8}, {12, 4, 40, 8}, {16, 4, 48, 8}}};

// Whether the zip64 end record holds every value that the 32-bit record
// `end` gives, those left at their all-ones mark ("see zip64") apart.
bool agrees(std::string_view end, std::string_view record) {
  return std::ranges::all_of(widened_values, [&](const Widened& value) {
    const std::uint64_t narrow = little(end, value.narrow_at, value.narrow_width);
    const std::uint64_t mark = (std::uint64_t{1} << (8 * value.narrow_width)) - 1;
    return narrow == mark || narrow == little(record, value.wide_at, value.wide_width);
  });
}

// What the check takes of one central record; `name` lies in the window
// that read it, until the window's next read.
struct Record {
  std::string_view name;
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;
  std::uint64_t offset = 0;
  std::size_t length = 0;
  // An Info-ZIP Unicode Path field, from which libzip takes the entry's name.
  bool renamed = false;
};

struct Span {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// A bounded piece of the archive, filled again from where a walk has come
// when it moves past it.
class Window {
 public:
  Window(const ReadAt& read, std::uint64_t archive_size) : read_(read), size_(archive_size) {}

  // `count` bytes from `offset`, valid until the next call; none when they
  // are not all in the archive.
  std::optional<std::string_view> view(std::uint64_t offset, std::size_t count) {
    const bool held = offset >= start_ && offset - start_ <= filled_ && count <= filled_ - (offset - start_);
    if (!held && !fill(offset, count)) return std::nullopt;
    return std::string_view(buffer_).substr(static_cast<std::size_t>(offset - start_), count);
  }

 private:
  bool fill(std::uint64_t offset, std::size_t count) {
    if (offset > size_ || count > size_ - offset || count > window_capacity) return false;
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(window_capacity, size_ - offset));
    if (buffer_.size() < length) buffer_.resize(length);
    filled_ = 0;
    if (!read_(offset, buffer_.data(), length)) return false;
    start_ = offset;
    filled_ = length;
    return true;
  }

  const ReadAt& read_;
  std::uint64_t size_;
  std::string buffer_;
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
};

class Layout {
 public:
  Layout(const ReadAt& read, std::uint64_t archive_size, zip_t* archive)
      : read_(read), size_(archive_size), archive_(archive) {}

  std::optional<std::string> check() {
    auto directory = the_directory();
    if (!directory) return directory.error();
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    if (count < 0 || directory->entries != static_cast<std::uint64_t>(count)) return inconsistent();
    std::vector<Span> spans;
    spans.reserve(static_cast<std::size_t>(directory->entries));
    bool foreign = false;
    Window window(read_, size_);
    const std::uint64_t end = directory->offset + directory->size;
    for (std::uint64_t at = directory->offset, i = 0; i < directory->entries; ++i) {
      auto record = central_record(window, at, end);
      if (!record || !libzip_reads(*record, i)) return inconsistent();
      auto span = entry_span(*record, directory->offset, foreign);
      if (!span) return inconsistent();
      spans.push_back(*span);
      at += record->length;
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < spans.size(); ++i)
      if (spans[i].begin < spans[i - 1].end) return std::string(overlapping_entries_text);
    if (foreign) return std::string(foreign_local_header_text);
    return std::nullopt;
  }

 private:
  bool bytes(std::uint64_t offset, std::uint64_t count, std::string& out) const {
    if (offset > size_ || count > size_ - offset) return false;
    out.resize(static_cast<std::size_t>(count));
    return count == 0 || read_(offset, out.data(), out.size());
  }

  // The directory of the closing end record, the last one in the archive's
  // last 64 KiB, where zipfile and UnZip read it: ending right before the
  // record (before its zip64 record and locator), whatever offset the
  // record states, while libzip reads it at the stated offset. libzip also
  // tries every other record whose directory it can read and keeps the one
  // whose entries span the most bytes, so any other record naming another
  // directory with entries makes the archive ambiguous. An empty directory
  // (that of an empty zip file stored in the archive) libzip never prefers
  // to one with entries.
  std::expected<Directory, std::string> the_directory() const {
    const std::uint64_t tail_length = std::min<std::uint64_t>(size_, end_length + max_comment);
    const std::uint64_t tail_offset = size_ - tail_length;
    std::string tail;
    if (tail_length < end_length || !bytes(tail_offset, tail_length, tail))
      return std::unexpected(inconsistent());
    const std::size_t closing = tail.rfind(end_signature, tail.size() - end_length);
    if (closing == std::string::npos) return std::unexpected(inconsistent());
    const auto judged =
        placed_directory(std::string_view(tail).substr(closing, end_length), tail_offset + closing);
    if (!judged) return std::unexpected(std::string(several_directories_text));
    for (std::size_t at = tail.find(end_signature); at < closing; at = tail.find(end_signature, at + 1)) {
      auto other = named_directory(std::string_view(tail).substr(at, end_length), tail_offset + at);
      if (other && other->size > 0 && other != judged)
        return std::unexpected(std::string(several_directories_text));
    }
    return *judged;
  }

  // The directory that the closing end record `end`, at `end_offset`,
  // names, when it ends where zipfile and UnZip look for it. Their zip64
  // record stands right before its locator (zipfile reads it there, UnZip
  // and libzip where the locator points), and must agree with each value
  // the 32-bit record does not leave at its all-ones mark (UnZip keeps the
  // 32-bit values otherwise, libzip takes the zip64 ones).
  std::optional<Directory> placed_directory(std::string_view end, std::uint64_t end_offset) const {
    Directory directory = narrow_directory(end);
    std::uint64_t directory_end = end_offset;
    if (auto record_offset = zip64_locator(end_offset)) {
      if (end_offset < zip64_records_length || *record_offset != end_offset - zip64_records_length)
        return std::nullopt;
      std::string record;
      if (!zip64_record(*record_offset, record) || !agrees(end, record)) return std::nullopt;
      directory = wide_directory(record);
      directory_end = *record_offset;
    }
    if (directory.size > directory_end || directory.offset != directory_end - directory.size)
      return std::nullopt;
    return readable(directory);
  }

  // The directory that the end record `end`, at `end_offset`, names as
  // libzip reads it: the zip64 one where the locator before the record
  // points to a zip64 record.
  std::optional<Directory> named_directory(std::string_view end, std::uint64_t end_offset) const {
    Directory directory = narrow_directory(end);
    std::string record;
    if (auto record_offset = zip64_locator(end_offset); record_offset && zip64_record(*record_offset, record))
      directory = wide_directory(record);
    return readable(directory);
  }

  // `directory`, when it lies in the archive and starts with a central
  // record (or is empty).
  std::optional<Directory> readable(const Directory& directory) const {
    if (directory.offset > size_ || directory.size > size_ - directory.offset) return std::nullopt;
    if (directory.size == 0) return directory.entries == 0 ? std::optional(directory) : std::nullopt;
    std::string start;
    if (!bytes(directory.offset, 4, start) || u32(start, 0) != central_signature) return std::nullopt;
    return directory;
  }

  // Where the locator right before the end record at `end_offset` puts the
  // zip64 end record; none when no locator stands there.
  std::optional<std::uint64_t> zip64_locator(std::uint64_t end_offset) const {
    std::string locator;
    if (end_offset < zip64_locator_length ||
        !bytes(end_offset - zip64_locator_length, zip64_locator_length, locator) ||
        u32(locator, 0) != zip64_locator_signature)
      return std::nullopt;
    return u64(locator, 8);
  }

  // Whether a zip64 end record lies at `offset`, read into `record`.
  bool zip64_record(std::uint64_t offset, std::string& record) const {
    return bytes(offset, zip64_end_length, record) && u32(record, 0) == zip64_end_signature;
  }

  // The central record at `at`, which must end by `end`.
  static std::optional<Record> central_record(Window& window, std::uint64_t at, std::uint64_t end) {
    if (at > end || end - at < central_length) return std::nullopt;
    auto fixed = window.view(at, central_length);
    if (!fixed || u32(*fixed, 0) != central_signature) return std::nullopt;
    const std::size_t name = u16(*fixed, 28);
    const std::size_t extra = u16(*fixed, 30);
    Record record{{},
                  u32(*fixed, 20),
                  u32(*fixed, 24),
                  u32(*fixed, 42),
                  central_length + name + extra + u16(*fixed, 32)};
    if (end - at < record.length) return std::nullopt;
    auto whole = window.view(at, record.length);
    if (!whole) return std::nullopt;
    record.name = whole->substr(central_length, name);
    if (!read_extra(whole->substr(central_length + name, extra), record)) return std::nullopt;
    return record;
  }

  // The zip64 extra field's sizes and offset, for the fields the central
  // record leaves at their all-ones mark (in its order: sizes, then offset),
  // and whether a Unicode Path field renames the entry.
  static bool read_extra(std::string_view extra, Record& record) {
    constexpr std::uint64_t mark = 0xFFFFFFFF;
    bool widened = false;
    for (std::size_t at = 0; extra.size() - at >= 4;) {
      const std::uint16_t id = u16(extra, at);
      const std::size_t length = u16(extra, at + 2);
      if (extra.size() - at - 4 < length) return false;
      record.renamed = record.renamed || id == unicode_path_extra_id;
      if (id == zip64_extra_id && !widened) {
        std::string_view field = extra.substr(at + 4, length);
        std::size_t next = 0;
        const auto take = [&](std::uint64_t& value) {
          if (value != mark) return true;
          if (field.size() - next < 8) return false;
          value = u64(field, next);
          next += 8;
          return true;
        };
        if (!take(record.uncompressed) || !take(record.compressed) || !take(record.offset)) return false;
        widened = true;
      }
      at += 4 + length;
    }
    return true;
  }

  // Whether libzip's entry at `index` is the one `record` describes.
  bool libzip_reads(const Record& record, std::uint64_t index) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The raw name: a guessed encoding would be converted and kept by libzip.
    if (zip_stat_index(archive_, index, ZIP_FL_ENC_RAW, &stat) != 0) return false;
    const zip_uint64_t sizes = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_NAME;
    if ((stat.valid & sizes) != sizes || stat.size != record.uncompressed ||
        stat.comp_size != record.compressed)
      return false;
    return record.renamed || record.name == stat.name;
  }

  // The bytes of the entry `record` describes, checked against its local
  // header; none when they do not hold. `foreign` is set when the local
  // header names another file.
  std::optional<Span> entry_span(const Record& record, std::uint64_t directory, bool& foreign) {
    const std::uint64_t offset = record.offset;
    const std::size_t named = local_length + record.name.size();
    const bool room = offset <= size_ && named <= size_ - offset;
    if (!bytes(offset, room ? named : local_length, local_) || u32(local_, 0) != local_signature)
      return std::nullopt;
    const std::size_t name = u16(local_, 26);
    if (!room || name != record.name.size() || std::string_view(local_).substr(local_length) != record.name)
      foreign = true;
    const std::uint64_t data = offset + local_length + name + u16(local_, 28);
    if (data > directory || record.compressed > directory - data) return std::nullopt;
    return Span{offset, data + record.compressed};
  }

  const ReadAt& read_;
  std::uint64_t size_;
  zip_t* archive_;
  std::string local_;  // the local header being checked and its name
};

}  // namespace

std::optional<std::string> layout_problem(const ReadAt& read, std::uint64_t archive_size, zip_t* archive) {
  return Layout(read, archive_size, archive).check();
}

}  // namespace velmora::zip::detail
