/*
 * Creates folders through the non-throwing overload, so a failure comes back as a disk error and
 * an existing folder counts as success.
 */
#include "forge_install/folders.h"

#include <system_error>

namespace velmora::forge_install {

std::expected<void, ForgeInstallError> make_folders(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(ForgeInstallError::disk(error));
  return {};
}

}  // namespace velmora::forge_install
