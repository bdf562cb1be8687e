// The steps every one-by-one content item shares, whatever service it comes
// from: placing the item's file in the folder of its type, and downloading it
// there.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "modpacks/errors/modpack_error.h"
#include "modpacks/store/folders.h"
#include "modpacks/store/records.h"
#include "platform/http/transfer_pool.h"

namespace velmora::modpacks {

// Where an item's file goes: the content folder of its type inside the
// modpack's own folder, made when missing, every step reached from the data
// folder's "modpacks" without following a link. `file` names that folder as
// opened, for as long as the value lives.
struct ItemPlace {
  ModpackFolder folder;
  std::filesystem::path file;
};

// A name that is not one plain file name, a folder outside "modpacks", a
// missing modpack folder or a link on the way is the disk error, with nothing
// created.
std::expected<ItemPlace, ModpackError> place_for(const InstalledModpack& modpack,
                                                 const std::filesystem::path& data_dir,
                                                 std::string_view project_type, std::string_view filename);

// Streams `url` to `target` through a temporary sibling: kept only for a
// 2xx answer and, when `sha1` is given, matching bytes. The body stops past
// `size` (the service's announced size) or, without one, past
// http::max_file_bytes.
std::expected<void, ModpackError> download_to(const std::string& url, const std::filesystem::path& target,
                                              const std::optional<std::string>& sha1 = std::nullopt,
                                              std::optional<std::uint64_t> size = std::nullopt);

}  // namespace velmora::modpacks
