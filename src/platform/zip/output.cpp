#include "platform/zip/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/fs/files.h"
#include "platform/fs/scratch_file.h"

namespace velmora::zip {

namespace {

// What a zip archive without entries is: its end record alone.
constexpr char empty_archive[22] = {'P', 'K', 5, 6};

std::expected<void, std::error_code> write_at(int file, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t count = ::pwrite(file, bytes.data(), bytes.size(), at);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::unexpected(fs::last_error());
    bytes.remove_prefix(static_cast<std::size_t>(count));
    at += count;
  }
  return {};
}

}  // namespace

std::expected<std::unique_ptr<Output>, std::error_code> Output::create(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  auto nameless = fs::open_nameless_file(folder, 0666);
  if (nameless) return std::unique_ptr<Output>(new Output(target, std::move(*nameless), {}));
  if (nameless.error() != std::errc::operation_not_supported) return std::unexpected(nameless.error());
  std::filesystem::path named = fs::temporary_sibling(target);
  fs::Fd file(::open(named.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file) return std::unexpected(fs::last_error());
  return std::unique_ptr<Output>(new Output(target, std::move(file), std::move(named)));
}

Output::~Output() {
  if (!named_.empty()) ::unlink(named_.c_str());
  zip_error_fini(&error_);
}

Output::Output(std::filesystem::path target, fs::Fd file, std::filesystem::path named)
    : target_(std::move(target)), file_(std::move(file)), named_(std::move(named)) {
  zip_error_init(&error_);
}

zip_source_t* Output::source(zip_error_t* error) {
  return zip_source_function_create(&Output::call, this, error);
}

std::expected<void, std::error_code> Output::put_in_place() {
  if (removed_) {
    if (auto written = write_at(file_.get(), std::string_view(empty_archive, sizeof empty_archive), 0);
        !written)
      return written;
  }
  if (!named_.empty()) {
    if (std::rename(named_.c_str(), target_.c_str()) != 0) return std::unexpected(fs::last_error());
    named_.clear();
    return {};
  }
  const std::filesystem::path temporary = fs::temporary_sibling(target_);
  if (auto named = fs::name_nameless_file(file_, temporary); !named) return named;
  if (std::rename(temporary.c_str(), target_.c_str()) != 0) {
    const std::error_code error = fs::last_error();
    ::unlink(temporary.c_str());
    return std::unexpected(error);
  }
  return {};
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
      if (::ftruncate(out.file_.get(), 0) != 0) return out.fail(fs::last_error());
      out.size_ = out.position_ = 0;
      out.removed_ = command == ZIP_SOURCE_REMOVE;
      return 0;
    case ZIP_SOURCE_WRITE: {
      const std::string_view bytes(static_cast<const char*>(data), length);
      if (auto written = write_at(out.file_.get(), bytes, static_cast<off_t>(out.position_)); !written)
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
