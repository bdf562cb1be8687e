// The profiles store: "profiles.json" in the configuration folder.
//
// Stored form: {"profiles": [...], "active_id": ...}, each profile with "id",
// "username", "uuid", "kind" ("Offline" or "Microsoft") and "access_token"
// (sealed, or null), pretty-printed, no final line feed. Reading refuses a
// repeated key, a wrong type, another kind (case included), a missing required
// key in any profile and any text after the object; "kind" may also be an
// object {"Offline": null}. A token that cannot be unsealed reads as none and
// the rest of the file is kept.
//
// Every operation but `load_profiles` is called with AppState.profiles locked
// and rewrites the file inside that lock, so two writes never overlap.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/records.h"
#include "platform/crypto/seal.h"
#include "platform/fs/store_file.h"
#include "platform/json/fields.h"

namespace velmora::app {

inline constexpr std::string_view profiles_file_name = "profiles.json";

std::string_view auth_kind_name(AuthKind kind);  // "Offline" or "Microsoft"

// The keys of the records, in their written order (tokens as they stand; the
// path is never written).
const json::Table<Profile>& json_table(json::For<Profile>);
const json::Table<PersistedState>& json_table(json::For<PersistedState>);

// The record in a "profiles.json" text, its tokens unsealed; `path` left empty.
json::Result<PersistedState> parse_profiles(std::string_view text, const crypto::Sealer& sealer);

// The stored text of `state` (its path is not written). A token that cannot
// be sealed is stored as null, never in the clear.
std::string profiles_file_text(const PersistedState& state, const crypto::Sealer& sealer);

// A profile as command results carry it (token in plain text, or null).
json::Value profile_value(const Profile& profile);

// Creates the configuration folder, then reads "profiles.json" in it; any
// failure (a file that is no regular file, is past a store's bound or is too
// large for the memory left among them: fs/store_file.h) gives an empty
// store, marked `unreadable` when a file stood there. The path is set in
// every case.
PersistedState load_profiles(const std::filesystem::path& config_dir, const crypto::Sealer& sealer);

// Writes the store to its path atomically with mode 0600 (the folder is not
// created); a file there that does not read as profiles, or any file while
// the store is `unreadable` (the start could not read it, if only for lack of
// memory), is kept beside it first (what is no file is moved aside), and one
// that cannot be read at all is left in place (the save fails:
// fs/store_file.h), as does a text past a store's bound.
[[nodiscard]] std::expected<void, fs::SaveError> save_profiles(const PersistedState& state,
                                                               const crypto::Sealer& sealer);

// The three changes below save the store as changed; when the save fails,
// `state` stays as it was (as the file holds it) and the failure is given.

// Makes `id` active and saves; an id of no profile changes and writes nothing.
[[nodiscard]] std::expected<void, fs::SaveError> set_active(PersistedState& state, std::string_view id,
                                                            const crypto::Sealer& sealer);

// Appends the profile (no uniqueness test); it becomes active when none was.
// Saves.
[[nodiscard]] std::expected<void, fs::SaveError> add_profile(PersistedState& state, Profile profile,
                                                             const crypto::Sealer& sealer);

// Removes every profile with this id; when it was active, the first remaining
// profile (or none) becomes active. Saves, even when nothing was removed.
[[nodiscard]] std::expected<void, fs::SaveError> remove_profile(PersistedState& state, std::string_view id,
                                                                const crypto::Sealer& sealer);

}  // namespace velmora::app
