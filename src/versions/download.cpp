#include "versions/download.h"

#include "versions/present_files.h"

namespace velmora::versions {

std::expected<void, VersionError> download_file(http::TransferPool& pool, const std::string& url,
                                                const std::filesystem::path& path,
                                                const std::optional<std::string>& sha1) {
  if (files_in_place({{path, sha1}}, 1).front()) return {};
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return std::unexpected(VersionError::disk(error));
  }
  auto result = pool.download({url, path, sha1}).get();
  if (!result) {
    if (result.error().side == http::DownloadError::Side::disk) return std::unexpected(VersionError::disk(result.error().cause));
    return std::unexpected(VersionError::network(result.error().cause));
  }
  return {};
}

}  // namespace velmora::versions
