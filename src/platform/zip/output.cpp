#include "platform/zip/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "platform/fs/fd.h"
#include "platform/fs/whole_io.h"

namespace velmora::zip {

namespace {

// What a zip archive without entries is: its end record alone.
constexpr char empty_archive[22] = {'P', 'K', 5, 6};

// Writes `bytes` at `at`, where libzip last sought.
std::expected<void, std::error_code> write_at(int file, std::string_view bytes, zip_uint64_t at) {
  if (::lseek(file, static_cast<off_t>(at), SEEK_SET) < 0) return std::unexpected(fs::last_error());
  return fs::write_all(file, bytes);
}

}  // namespace

std::expected<std::unique_ptr<Output>, std::error_code> Output::create(const std::filesystem::path& target) {
  // Readable by all but for the umask, as an archive made by any other tool.
  auto file = fs::AtomicFile::create(target, {0666, fs::Sync::none, true});
  if (!file) return std::unexpected(file.error());
  return std::unique_ptr<Output>(new Output(std::move(*file)));
}

Output::~Output() { zip_error_fini(&error_); }

Output::Output(fs::AtomicFile file) : file_(std::move(file)) { zip_error_init(&error_); }

zip_source_t* Output::source(zip_error_t* error) {
  return zip_source_function_create(&Output::call, this, error);
}

std::expected<void, std::error_code> Output::put_in_place() {
  if (removed_) {
    if (auto written = write_at(file_.fd(), std::string_view(empty_archive, sizeof empty_archive), 0);
        !written)
      return written;
  }
  return file_.commit();
}

zip_int64_t Output::fail(const std::error_code& error) {
  zip_error_set(&error_, ZIP_ER_WRITE, error.value());
  return -1;
}

// The file starts empty and only libzip writes it: reading gives nothing,
// writing goes where libzip last sought.
zip_int64_t Output::call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  Output& out = *static_cast<Output*>(self);
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_STAT: {
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &out.error_);
      if (!stat) return -1;
      zip_stat_init(stat);
      stat->valid = ZIP_STAT_SIZE;
      stat->size = 0;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
      // A file that holds nothing is left as it is: on ext4, truncating a
      // file to nothing makes its close write the whole of it to the disk
      // (the file system's guard for files rewritten in place), which kept
      // the publish waiting a third of a second for 400 MB once the archive
      // was written.
      if (out.size_ > 0 && ::ftruncate(out.file_.fd(), 0) != 0) return out.fail(fs::last_error());
      out.size_ = out.position_ = 0;
      out.removed_ = command == ZIP_SOURCE_REMOVE;
      return 0;
    case ZIP_SOURCE_WRITE: {
      const std::string_view bytes(static_cast<const char*>(data), length);
      if (auto written = write_at(out.file_.fd(), bytes, out.position_); !written)
        return out.fail(written.error());
      out.position_ += length;
      out.size_ = std::max(out.size_, out.position_);
      return static_cast<zip_int64_t>(length);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      const zip_int64_t at =
          zip_source_seek_compute_offset(out.position_, out.size_, data, length, &out.error_);
      if (at < 0) return -1;
      out.position_ = static_cast<zip_uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(out.position_);
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&out.error_, data, length);
    default:
      zip_error_set(&out.error_, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace velmora::zip
