#include "wiring/modpack_outcomes.h"

#include <utility>

namespace velmora::wiring {

bridge::Outcome stored_new_modpack(modpacks::ModpackStore& store,
                                   std::expected<modpacks::InstalledModpack, modpacks::ModpackError> made) {
  if (!made) return std::unexpected(made.error().text());
  store.add(*made);
  return modpacks::modpack_value(*made);
}

bridge::Outcome stored_item(modpacks::ModpackStore& store, std::string_view modpack_id,
                            std::expected<modpacks::ModpackContentItem, modpacks::ModpackError> item) {
  if (!item) return std::unexpected(item.error().text());
  return modpack_outcome(modpacks::push_modpack_item(store, modpack_id, std::move(*item)));
}

}  // namespace velmora::wiring
