#include "platform/zip/reader.h"

#include <fcntl.h>
#include <zip.h>
#include <zlib.h>
#include <zstd.h>

#include <array>
#include <cerrno>
#include <limits>

#include "platform/fs/fd.h"
#include "platform/fs/regular_file.h"
#include "platform/fs/whole_io.h"
#include "platform/zip/layout.h"

namespace velmora::zip {

namespace {

// libzip's text for `code`, with the system's error for the codes that carry one.
std::string error_text(int code, int system_error = 0) {
  zip_error_t error;
  zip_error_init(&error);
  zip_error_set(&error, code, system_error);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

Error archive_error(zip_t* archive) { return Error{zip_error_strerror(zip_get_error(archive))}; }

// Closes an open entry on every path.
struct EntryFile {
  zip_file_t* file = nullptr;
  ~EntryFile() {
    if (file) zip_fclose(file);
  }
};

constexpr std::size_t chunk_size = 64 * 1024;

// An entry whose content runs past its declared size is damaged (or built to
// fill the disk): the read stops at the first byte past it, before that piece
// reaches the sink, whatever the method. One that ends short of it is damaged
// too (a header that declares gigabytes for a few bytes of data).
Error damaged_entry() { return Error{error_text(ZIP_ER_INCONS)}; }

class BoundedSink {
 public:
  BoundedSink(const zip_stat_t& stat, const ChunkSink& sink)
      : limit_((stat.valid & ZIP_STAT_SIZE) ? stat.size : std::numeric_limits<std::uint64_t>::max()),
        sink_(sink) {}

  Result<void> put(std::string_view piece) {
    if (piece.size() > limit_ - produced_) return std::unexpected(damaged_entry());
    produced_ += piece.size();
    if (!sink_(piece)) return std::unexpected(Error{"lecture interrompue"});
    return {};
  }
  // The entry ended: it must have given all it declared.
  Result<void> finish(const zip_stat_t& stat) const {
    if ((stat.valid & ZIP_STAT_SIZE) && produced_ != stat.size) return std::unexpected(damaged_entry());
    return {};
  }

 private:
  std::uint64_t limit_;  // no bound only when the archive declares no size
  const ChunkSink& sink_;
  std::uint64_t produced_ = 0;
};

}  // namespace

bool EntryInfo::is_directory() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }

struct Archive::Impl {
  zip_t* archive = nullptr;
  std::string bytes;  // the archive's own copy when opened from memory
  ~Impl() {
    if (archive) zip_discard(archive);
  }

  // Entries that share bytes, or lie where the archive has none, are refused
  // at once (layout.h).
  std::optional<std::string> layout_problem(const detail::ReadAt& read, std::uint64_t size) const {
    return detail::layout_problem(read, size, archive);
  }

  // Inflates a zstd entry read raw, checking its size and CRC-32 at the end.
  Result<void> read_zstd(zip_file_t* file, const zip_stat_t& stat, BoundedSink& sink) const {
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!context) return std::unexpected(Error{"zstd: cannot create a decompression context"});
    std::string input(chunk_size, '\0');
    std::string output(ZSTD_DStreamOutSize(), '\0');
    uLong crc = crc32(0L, Z_NULL, 0);
    std::size_t last = 1;  // nonzero while a frame is unfinished
    for (;;) {
      zip_int64_t got = zip_fread(file, input.data(), input.size());
      if (got < 0) return std::unexpected(Error{zip_file_strerror(file)});
      if (got == 0) break;
      ZSTD_inBuffer in{input.data(), static_cast<std::size_t>(got), 0};
      while (in.pos < in.size) {
        ZSTD_outBuffer out{output.data(), output.size(), 0};
        last = ZSTD_decompressStream(context.get(), &out, &in);
        if (ZSTD_isError(last))
          return std::unexpected(Error{std::string("zstd: ") + ZSTD_getErrorName(last)});
        if (out.pos == 0) continue;
        std::string_view piece(output.data(), out.pos);
        if (auto taken = sink.put(piece); !taken) return taken;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size()));
      }
    }
    if (last != 0) return std::unexpected(Error{"zstd: truncated data"});
    if (auto whole = sink.finish(stat); !whole) return whole;
    if ((stat.valid & ZIP_STAT_CRC) && crc != stat.crc) return std::unexpected(Error{error_text(ZIP_ER_CRC)});
    return {};
  }
};

Archive::Archive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Archive::~Archive() = default;
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;

// libzip takes zero bytes for an empty archive; no writer makes that (an empty
// zip still has its end record), so it is refused like any other non-archive.
Result<Archive> Archive::open_file(const std::filesystem::path& path) {
  const auto file_error = [](std::error_code system) {
    return std::unexpected(Error{error_text(ZIP_ER_OPEN, system.value()), Error::Kind::file, system});
  };
  // A FIFO, a socket or a device is no archive to seek in.
  auto opened = fs::open_regular_file(path);
  if (!opened) return file_error(opened.error());
  fs::Fd file = std::move(opened->fd);
  if (opened->size == 0) return std::unexpected(Error{error_text(ZIP_ER_NOZIP)});
  // The layout is read through a descriptor of its own: libzip reads through
  // its own copy and closes the one it is given once the archive is open.
  fs::Fd layout(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
  if (!layout) return file_error(fs::last_error());
  int code = 0;
  zip_t* archive = zip_fdopen(file.get(), ZIP_RDONLY, &code);
  if (!archive) return std::unexpected(Error{error_text(code, errno)});
  file.release();
  auto impl = std::make_unique<Impl>();
  impl->archive = archive;
  const auto read_at = [&layout](std::uint64_t offset, char* out, std::size_t size) {
    auto got = fs::read_at(layout.get(), offset, out, size);
    return got && *got == size;
  };
  if (auto problem = impl->layout_problem(read_at, opened->size)) return std::unexpected(Error{*problem});
  return Archive(std::move(impl));
}

Result<Archive> Archive::open_memory(std::string bytes) {
  if (bytes.empty()) return std::unexpected(Error{error_text(ZIP_ER_NOZIP)});
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(impl->bytes.data(), impl->bytes.size(), 0, &error);
  if (!source) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(Error{text});
  }
  impl->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!impl->archive) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    zip_source_free(source);
    return std::unexpected(Error{text});
  }
  zip_error_fini(&error);
  const std::string& bytes_read = impl->bytes;
  const auto read_at = [&bytes_read](std::uint64_t offset, char* out, std::size_t size) {
    if (offset > bytes_read.size() || size > bytes_read.size() - offset) return false;
    bytes_read.copy(out, size, static_cast<std::size_t>(offset));
    return true;
  };
  if (auto problem = impl->layout_problem(read_at, impl->bytes.size()))
    return std::unexpected(Error{*problem});
  return Archive(std::move(impl));
}

std::size_t Archive::size() const {
  zip_int64_t count = zip_get_num_entries(impl_->archive, 0);
  return count < 0 ? 0 : static_cast<std::size_t>(count);
}

Result<EntryInfo> Archive::entry(std::size_t index) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(impl_->archive, index, 0, &stat) != 0)
    return std::unexpected(archive_error(impl_->archive));
  EntryInfo info;
  info.index = index;
  if (stat.valid & ZIP_STAT_NAME) info.name = stat.name;
  if (stat.valid & ZIP_STAT_SIZE) info.size = stat.size;
  if (stat.valid & ZIP_STAT_COMP_SIZE) info.compressed_size = stat.comp_size;
  if (stat.valid & ZIP_STAT_COMP_METHOD) info.method = stat.comp_method;
  return info;
}

Result<std::vector<EntryInfo>> Archive::entries() const {
  std::vector<EntryInfo> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) {
    auto info = entry(i);
    if (!info) return std::unexpected(info.error());
    out.push_back(std::move(*info));
  }
  return out;
}

std::optional<std::size_t> Archive::find(std::string_view name) const {
  zip_int64_t index = zip_name_locate(impl_->archive, std::string(name).c_str(), 0);
  if (index < 0) return std::nullopt;
  return static_cast<std::size_t>(index);
}

Result<void> Archive::read(std::size_t index, const ChunkSink& sink) const {
  bool opened = false;
  return read(index, sink, opened);
}

Result<void> Archive::read(std::size_t index, const ChunkSink& sink, bool& opened) const {
  opened = false;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(impl_->archive, index, 0, &stat) != 0)
    return std::unexpected(archive_error(impl_->archive));
  const bool zstd = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == method_zstd;
  EntryFile entry;
  entry.file = zip_fopen_index(impl_->archive, index, zstd ? ZIP_FL_COMPRESSED : 0);
  if (!entry.file) return std::unexpected(archive_error(impl_->archive));
  opened = true;
  BoundedSink bounded(stat, sink);
  if (zstd) return impl_->read_zstd(entry.file, stat, bounded);
  std::string buffer(chunk_size, '\0');
  for (;;) {
    zip_int64_t got = zip_fread(entry.file, buffer.data(), buffer.size());
    if (got < 0) return std::unexpected(Error{zip_file_strerror(entry.file)});
    if (got == 0) return bounded.finish(stat);
    if (auto taken = bounded.put(std::string_view(buffer.data(), static_cast<std::size_t>(got))); !taken)
      return taken;
  }
}

std::string too_large_text(std::string_view name, std::uint64_t limit) {
  return "entrée \"" + std::string(name) + "\" trop volumineuse (plus de " + std::to_string(limit) +
         " octets)";
}

Result<std::string> Archive::read_bounded(std::size_t index, std::uint64_t max_bytes, bool& opened) const {
  opened = false;
  auto info = entry(index);
  if (!info) return std::unexpected(info.error());
  const auto too_large = [&] {
    return std::unexpected(Error{too_large_text(info->name, max_bytes), Error::Kind::too_large});
  };
  if (info->size > max_bytes) return too_large();
  std::string content;
  bool over = false;
  // The declared size bounds the read already; this holds should an archive declare none.
  auto done = read(
      index,
      [&](std::string_view piece) {
        over = piece.size() > max_bytes - content.size();
        if (!over) content.append(piece);
        return !over;
      },
      opened);
  if (over) return too_large();
  if (!done) return std::unexpected(done.error());
  return content;
}

Result<std::string> Archive::read_all(std::size_t index) const {
  std::string content;
  auto done = read(index, [&content](std::string_view piece) {
    content.append(piece);
    return true;
  });
  if (!done) return std::unexpected(done.error());
  return content;
}

}  // namespace velmora::zip
