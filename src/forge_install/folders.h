// Folders an install writes into, made with their missing parents.
#pragma once

#include <expected>
#include <filesystem>

#include "forge_install/error.h"

namespace velmora::forge_install {

// `folder` and every missing folder above it; the disk error when one cannot be made.
std::expected<void, ForgeInstallError> make_folders(const std::filesystem::path& folder);

}  // namespace velmora::forge_install
