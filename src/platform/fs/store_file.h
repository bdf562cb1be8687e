// Replacing a store file (settings, profiles, installed modpacks).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace velmora::fs {

// Writes the text `make_text` gives over `path` atomically with mode 0600. A
// text that cannot be made (it throws) is not written. A file already there
// that `reads_back` refuses (a bad file kept from start-up) is first kept
// beside it, and one that cannot be read at all is not replaced, so that a bad
// file is never lost. Failures are ignored.
void replace_store_file(const std::filesystem::path& path, const std::function<std::string()>& make_text,
                        const std::function<bool(std::string_view)>& reads_back);

}  // namespace velmora::fs
