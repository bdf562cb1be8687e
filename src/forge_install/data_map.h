// The named data values of a modern install: the profile's "data" items
// resolved once before any processor runs, then handed to the processors.
//
// A "client" value becomes, by the first form that fits:
//   "[g:a:v]"      the library's path (resolve_artifact_ref; unchanged when
//                  the coordinate has no path)
//   "/data/x.lzma" the path of "extracted/data_x.lzma", copied there from the
//                  installer entry "data/x.lzma" only when absent
//   "'text'"       the text between the quotes (possibly empty)
//   anything else  unchanged
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "forge_install/error.h"
#include "forge_install/libraries.h"
#include "forge_install/modern_profile.h"

namespace velmora::forge_install {

using DataMap = std::unordered_map<std::string, std::string>;

// Resolves every item; `extracted_dir` is created first. The first failure
// (disk, a missing installer entry, a library) ends it.
std::expected<DataMap, ForgeInstallError> prepare_data_map(const LibraryContext& context,
                                                           const std::filesystem::path& extracted_dir,
                                                           const std::map<std::string, DataEntry>& data,
                                                           const std::vector<ForgeLibrary>& libraries);

}  // namespace velmora::forge_install
