/*
 * Reads and writes the settings record as JSON, its token plain in memory and sealed in the file.
 * Loading unseals through parse_settings and falls back to the defaults; saving seals through
 * settings_file_text and tests the old file by its form alone.
 */
#include "app/settings_store.h"

#include <exception>
#include <system_error>

#include "platform/fs/store_file.h"

namespace velmora::app {
namespace {

// Leaves the token sealed, so a file from another machine still passes as settings when a save
// tests it.
json::Result<AppSettings> read_stored(std::string_view text) { return json::decode<AppSettings>(text); }

}  // namespace

// The stored form, before the token is unsealed; also the page's form.
const json::Table<AppSettings>& json_table(json::For<AppSettings>) {
  // Only the token has a fallback for a missing key; a text without "ram_mb" or "game_dir" is
  // refused.
  static const json::Table<AppSettings> table(
      "AppSettings", {
                         json::field("ram_mb", &AppSettings::ram_mb),
                         json::field("game_dir", &AppSettings::game_dir),
                         json::field("github_token", &AppSettings::github_token).otherwise(),
                     });
  return table;
}

AppSettings default_settings(const std::filesystem::path& data_dir) {
  return AppSettings{4096, (data_dir / "game").string(), ""};
}

json::Result<AppSettings> parse_settings(std::string_view text, const crypto::Sealer& sealer) {
  auto settings = read_stored(text);
  if (!settings) return settings;
  // A token sealed for another user or machine reads as none; the user enters it again.
  settings->github_token = sealer.unseal(settings->github_token).value_or("");
  return settings;
}

std::string settings_file_text(const AppSettings& settings, const crypto::Sealer& sealer) {
  AppSettings stored = settings;
  // The field is a plain string, so a missing token is stored as "" where a profile would store
  // null.
  stored.github_token = sealer.seal(settings.github_token).value_or("");
  return json::pretty(json::write_as(stored));
}

json::Value settings_value(const AppSettings& settings) { return json::write_as(settings); }

AppSettings load_settings(const Environment& env) {
  std::error_code ignored;
  std::filesystem::create_directories(env.config_dir, ignored);
  auto read = fs::read_store(env.config_dir / settings_file_name,
                             [&](std::string_view text) { return parse_settings(text, env.sealer); });
  if (read.record) return std::move(*read.record);
  // The defaults stay in memory, and no unreadable mark is kept: a later save reads the old file
  // afresh to judge it.
  return default_settings(env.data_dir);
}

std::expected<void, fs::SaveError> save_settings_file(const Environment& env, const AppSettings& settings) {
  // A folder that cannot be created is not reported here; the result comes from the file
  // replacement alone.
  std::error_code ignored;
  std::filesystem::create_directories(env.config_dir, ignored);
  return fs::replace_store_file(
      env.config_dir / settings_file_name, [&] { return settings_file_text(settings, env.sealer); },
      [](std::string_view old) { return read_stored(old).has_value(); });
}

}  // namespace velmora::app
