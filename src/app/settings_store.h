// The settings store: "settings.json" in the configuration folder.
//
// Stored form: the three keys "ram_mb", "game_dir", "github_token" in this
// order, pretty-printed, no final line feed; the token sealed. Reading refuses
// a repeated key, a null, a number out of range or with a fraction, and any
// text after the object; a missing "github_token" reads as empty. A token that
// cannot be unsealed (another user's or machine's file) reads as empty and the
// other settings are kept.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/records.h"
#include "platform/crypto/seal.h"
#include "platform/fs/store_file.h"
#include "platform/json/fields.h"

namespace velmora::app {

inline constexpr std::string_view settings_file_name = "settings.json";

// The keys of the record, in their written order (the token as it stands).
const json::Table<AppSettings>& json_table(json::For<AppSettings>);

// 4096 MiB, the data folder's "game", no token.
AppSettings default_settings(const std::filesystem::path& data_dir);

// The record in a "settings.json" text, its token unsealed.
json::Result<AppSettings> parse_settings(std::string_view text, const crypto::Sealer& sealer);

// The stored text of `settings`. A token that cannot be sealed (no key) is
// stored empty, never in the clear.
std::string settings_file_text(const AppSettings& settings, const crypto::Sealer& sealer);

// The record as command results carry it (token in plain text).
json::Value settings_value(const AppSettings& settings);

// Creates the configuration folder, then reads the file; any failure (a file
// that is no regular file, is past a store's bound or is too large for the
// memory left among them: fs/store_file.h) gives the defaults, and nothing is
// written.
AppSettings load_settings(const Environment& env);

// Writes the file atomically with mode 0600; a file there that does not read
// as settings is kept beside it first (what is no file is moved aside), and
// one that cannot be read at all is left in place (the save fails:
// fs/store_file.h), as does a text past a store's bound.
[[nodiscard]] std::expected<void, fs::SaveError> save_settings_file(const Environment& env,
                                                                    const AppSettings& settings);

}  // namespace velmora::app
