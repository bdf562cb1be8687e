// The steps every one-by-one content item shares, whatever service it comes
// from: checking where its file goes, downloading it, and putting it in place
// with its item stored.
//
// The file is downloaded beside the modpack folders, not into the modpack's
// own: a deletion of the modpack meanwhile removes the whole folder, and a
// download landing in it then would make that removal fail. It is moved into
// the content folder of its type, and the item appended to the record, in one
// step that runs only while the modpack is stored (ModpackStore::while_stored),
// so the removal of a deleted modpack's folder never meets an add in it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "modpacks/errors/modpack_error.h"
#include "modpacks/store/modpack_store.h"
#include "modpacks/store/records.h"
#include "platform/fs/scratch_file.h"
#include "platform/http/transfer_pool.h"

namespace velmora::modpacks {

// What is checked before anything is fetched: `filename` is one plain file
// name (else the disk error "nom de fichier refusé: {name}"), the record's
// own folder is there (else the disk error, "le dossier du modpack ... n'est
// pas dans le dossier des modpacks ..." for a folder outside "modpacks" or
// reached through a link), and the content folder of `project_type` is
// missing or a real folder (a link there is the disk error). Nothing is
// created.
std::expected<void, ModpackError> check_item_place(const InstalledModpack& modpack,
                                                   const std::filesystem::path& data_dir,
                                                   std::string_view project_type, std::string_view filename);

// An item's file downloaded and checked, and the item it stands for; its file
// name and type say where it goes (item_relative_path).
struct FetchedItem {
  fs::ScratchFile file;
  ModpackContentItem item;
};

// Streams `url` into a scratch file beside the modpack folders: kept only for
// a 2xx answer and, when `sha1` is given, matching bytes. The body stops past
// `size` (the service's announced size), and past http::max_file_bytes
// whatever is announced.
std::expected<fs::ScratchFile, ModpackError> download_item_file(const std::filesystem::path& data_dir,
                                                                const std::string& url,
                                                                const std::optional<std::string>& sha1,
                                                                std::optional<std::uint64_t> size);

// Streams `url` to `target` through a temporary sibling, as above.
std::expected<void, ModpackError> download_to(const std::string& url, const std::filesystem::path& target,
                                              const std::optional<std::string>& sha1 = std::nullopt,
                                              std::optional<std::uint64_t> size = std::nullopt);

// Moves the fetched file into its content folder inside the record's own
// folder (made when missing, every step reached without following a link;
// a file of that name is replaced) and appends the item; gives the modpack
// as it now stands. Once the modpack is gone: "modpack introuvable", and the
// file goes. A link on the way, or a store save that fails, is the disk error,
// with nothing stored and the fetched file gone.
std::expected<InstalledModpack, ModpackError> store_fetched_item(ModpackStore& store,
                                                                 const std::filesystem::path& data_dir,
                                                                 std::string_view modpack_id,
                                                                 FetchedItem fetched);

}  // namespace velmora::modpacks
