#include "platform/fs/store_file.h"

#include <exception>

#include "errors/forms.h"
#include "platform/fs/files.h"

namespace velmora::fs {

std::string SaveError::text() const { return errors::disk(disk_error_text(error)); }

std::expected<void, SaveError> replace_store_file(const std::filesystem::path& path,
                                                  const std::function<std::string()>& make_text,
                                                  const std::function<bool(std::string_view)>& reads_back) {
  std::string text;
  try {
    text = make_text();
  } catch (const std::exception&) {
    return std::unexpected(SaveError{std::make_error_code(std::errc::invalid_argument)});
  }
  auto old = read_file(path);
  if (!old) {
    if (old.error() != std::errc::no_such_file_or_directory) return std::unexpected(SaveError{old.error()});
  } else if (!reads_back(*old)) {
    keep_invalid_copy(path);
  }
  if (auto written = write_file_atomic(path, text, Access::owner_only); !written)
    return std::unexpected(SaveError{written.error()});
  return {};
}

}  // namespace velmora::fs
