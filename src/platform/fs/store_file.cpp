#include "platform/fs/store_file.h"

#include <exception>
#include <system_error>

#include "platform/fs/files.h"

namespace velmora::fs {

void replace_store_file(const std::filesystem::path& path, const std::function<std::string()>& make_text,
                        const std::function<bool(std::string_view)>& reads_back) {
  std::string text;
  try {
    text = make_text();
  } catch (const std::exception&) {
    return;
  }
  auto old = read_file(path);
  if (!old) {
    // What cannot be read cannot be kept either: leave it, and drop this save.
    if (old.error() != std::errc::no_such_file_or_directory) return;
  } else if (!reads_back(*old)) {
    keep_invalid_copy(path);
  }
  (void)write_file_atomic(path, text, Access::owner_only);
}

}  // namespace velmora::fs
