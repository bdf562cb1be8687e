// What the modpack commands share between the module's answer and the
// page's: the record found before the work, and the work's result stored
// onto the record as it stands once the work is done.
#pragma once

#include <expected>
#include <string_view>

#include "bridge/command.h"
#include "modpacks/errors/modpack_error.h"
#include "modpacks/store/modpack_store.h"

namespace velmora::wiring {

// The record as the page gets it, or the error's text.
template <class Error>
bridge::Outcome modpack_outcome(const std::expected<modpacks::InstalledModpack, Error>& result) {
  if (!result) return std::unexpected(result.error().text());
  return modpacks::modpack_value(*result);
}

// A new record appended to the store.
bridge::Outcome stored_new_modpack(modpacks::ModpackStore& store,
                                   std::expected<modpacks::InstalledModpack, modpacks::ModpackError> made);

// A new item appended to its modpack as the store holds it then; a modpack
// deleted meanwhile is "modpack introuvable".
bridge::Outcome stored_item(modpacks::ModpackStore& store, std::string_view modpack_id,
                            std::expected<modpacks::ModpackContentItem, modpacks::ModpackError> item);

}  // namespace velmora::wiring
