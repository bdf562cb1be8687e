// Replacing a store file (settings, profiles, installed modpacks).
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace velmora::fs {

// Writes `text` over `path` atomically with mode 0600. A file already there
// that `reads_back` refuses (a bad file kept from start-up) is first kept
// beside it, and one that cannot be read at all is not replaced, so that a bad
// file is never lost. Failures are ignored.
void replace_store_file(const std::filesystem::path& path, std::string_view text,
                        const std::function<bool(std::string_view)>& reads_back);

}  // namespace velmora::fs
