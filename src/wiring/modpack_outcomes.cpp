/*
 * Finds the record a command works on and stores a fetched item, turning errors into the text the
 * command answers.
 */
#include "wiring/modpack_outcomes.h"

#include <utility>

namespace velmora::wiring {

// The record is returned by value, so the caller can work on it without holding the store.
std::expected<modpacks::InstalledModpack, std::string> found_modpack(const modpacks::ModpackStore& store,
                                                                     std::string_view id) {
  auto found = store.find(id);
  if (!found) return std::unexpected(modpacks::NotFound{}.text());
  return std::move(*found);
}

// A failed fetch is answered before the store is touched.
bridge::Outcome stored_item(modpacks::ModpackStore& store, const std::filesystem::path& data_dir,
                            std::string_view modpack_id,
                            std::expected<modpacks::FetchedItem, modpacks::ModpackError> fetched) {
  if (!fetched) return std::unexpected(fetched.error().text());
  return modpack_outcome(modpacks::store_fetched_item(store, data_dir, modpack_id, std::move(*fetched)));
}

}  // namespace velmora::wiring
