#include "platform/zip/writer.h"

#include <zip.h>

#include <cstdio>
#include <list>

#include "platform/fs/fd.h"
#include "platform/fs/files.h"

namespace velmora::zip {

namespace {

Error archive_error(zip_t* archive) { return Error{zip_error_strerror(zip_get_error(archive))}; }

}  // namespace

struct Writer::Impl {
  zip_t* archive = nullptr;
  std::filesystem::path target;
  std::filesystem::path temp;
  WriterOptions options;
  std::list<std::string> buffers;  // kept alive until the archive is written
  ~Impl() {
    if (archive) zip_discard(archive);
    if (!temp.empty()) std::remove(temp.c_str());
  }

  Result<void> add_source(std::string_view name, zip_source_t* source) {
    if (!source) return std::unexpected(archive_error(archive));
    zip_int64_t index =
        zip_file_add(archive, std::string(name).c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return std::unexpected(archive_error(archive));
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(options.compression_level)) != 0)
      return std::unexpected(archive_error(archive));
    return apply_entry_options(static_cast<zip_uint64_t>(index));
  }

  Result<void> apply_entry_options(zip_uint64_t index) {
    if (options.modification_time && zip_file_set_mtime(archive, index, *options.modification_time, 0) != 0)
      return std::unexpected(archive_error(archive));
    if (options.unix_mode &&
        zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, *options.unix_mode << 16) != 0)
      return std::unexpected(archive_error(archive));
    return {};
  }
};

Writer::Writer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Writer::~Writer() = default;
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;

Result<Writer> Writer::create(const std::filesystem::path& path, const WriterOptions& options) {
  if (options.compression_level < 0 || options.compression_level > 9)
    return std::unexpected(Error{"niveau de compression invalide: " + std::to_string(options.compression_level)});
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->target = path;
  impl->temp = fs::temporary_sibling(path);
  int code = 0;
  impl->archive = zip_open(impl->temp.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (!impl->archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    impl->temp.clear();
    return std::unexpected(Error{text});
  }
  return Writer(std::move(impl));
}

Result<void> Writer::add_bytes(std::string_view name, std::string bytes) {
  const std::string& kept = impl_->buffers.emplace_back(std::move(bytes));
  return impl_->add_source(name, zip_source_buffer(impl_->archive, kept.data(), kept.size(), 0));
}

Result<void> Writer::add_file(std::string_view name, const std::filesystem::path& source) {
  return impl_->add_source(name, zip_source_file(impl_->archive, source.c_str(), 0, -1));
}

Result<void> Writer::add_directory(std::string_view name) {
  const zip_int64_t index = zip_dir_add(impl_->archive, std::string(name).c_str(), ZIP_FL_ENC_UTF_8);
  if (index < 0) return std::unexpected(archive_error(impl_->archive));
  return impl_->apply_entry_options(static_cast<zip_uint64_t>(index));
}

Result<void> Writer::close() {
  if (!impl_->archive) return std::unexpected(Error{"archive déjà fermée"});
  if (zip_close(impl_->archive) != 0) return std::unexpected(archive_error(impl_->archive));
  impl_->archive = nullptr;
  // An archive with no entry is not written by libzip; write an empty one.
  std::error_code missing;
  if (!std::filesystem::exists(impl_->temp, missing)) {
    static constexpr char empty_archive[22] = {'P', 'K', 5, 6};
    if (auto written = fs::write_file_atomic(impl_->target, std::string_view(empty_archive, sizeof empty_archive));
        !written)
      return std::unexpected(Error{fs::disk_error_text(written.error())});
    impl_->temp.clear();
    return {};
  }
  if (std::rename(impl_->temp.c_str(), impl_->target.c_str()) != 0)
    return std::unexpected(Error{fs::disk_error_text(fs::last_error())});
  impl_->temp.clear();
  return {};
}

}  // namespace velmora::zip
