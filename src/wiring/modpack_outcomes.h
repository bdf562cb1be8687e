// What the modpack commands share between the module's answer and the
// page's: the record found before the work, and the work's result stored
// onto the record as it stands once the work is done.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "bridge/command.h"
#include "modpacks/content/item_files.h"
#include "modpacks/curseforge/import.h"
#include "modpacks/errors/modpack_error.h"
#include "modpacks/store/folders.h"
#include "modpacks/store/modpack_store.h"

namespace velmora::wiring {

// The record as the page gets it, or the error's text.
template <class Error>
bridge::Outcome modpack_outcome(const std::expected<modpacks::InstalledModpack, Error>& result) {
  if (!result) return std::unexpected(result.error().text());
  return modpacks::modpack_value(*result);
}

// A copy of the stored record a command works on, or "modpack introuvable".
std::expected<modpacks::InstalledModpack, std::string> found_modpack(const modpacks::ModpackStore& store,
                                                                     std::string_view id);

// The new record a command made, and its answer: the record itself, or an
// import's outcome.
inline const modpacks::InstalledModpack& new_record(const modpacks::InstalledModpack& made) { return made; }
inline const modpacks::InstalledModpack& new_record(const modpacks::CurseForgeImportOutcome& made) {
  return made.modpack;
}
inline json::Value answer_of(const modpacks::InstalledModpack& made) { return modpacks::modpack_value(made); }
inline json::Value answer_of(const modpacks::CurseForgeImportOutcome& made) {
  return modpacks::outcome_value(made);
}

// A new record appended to the store, its folder's unfinished mark taken
// away, then the answer of what made it; when the store cannot be saved, or
// the run is ending, its new folder goes and that is the answer.
template <class Made, class Error>
bridge::Outcome stored_new_modpack(app::AppState& state, const std::expected<Made, Error>& made) {
  if (!made) return std::unexpected(made.error().text());
  if (auto stored = state.unfinished.store(state.modpacks, new_record(*made)); !stored) {
    modpacks::delete_modpack_folder(new_record(*made).mods_dir, state.env.data_dir);
    return std::unexpected(stored.error());
  }
  return answer_of(*made);
}

// A fetched item's file put in place and the item appended to its modpack as
// the store holds it then; a modpack deleted meanwhile is "modpack
// introuvable", with nothing kept.
bridge::Outcome stored_item(modpacks::ModpackStore& store, const std::filesystem::path& data_dir,
                            std::string_view modpack_id,
                            std::expected<modpacks::FetchedItem, modpacks::ModpackError> fetched);

}  // namespace velmora::wiring
