#include "app/settings_store.h"

#include <exception>
#include <system_error>

#include "app/store_file.h"
#include "platform/fs/files.h"

namespace velmora {
namespace {

using json::Node;
using json::Record;

// The stored form, before the token is unsealed.
const Record<AppSettings>& settings_record() {
  static const Record<AppSettings> record = [] {
    Record<AppSettings> r("AppSettings");
    r.u32("ram_mb", &AppSettings::ram_mb).text("game_dir", &AppSettings::game_dir);
    r.optional("github_token", [](const Node& node, AppSettings& target) {
      return Record<AppSettings>::assign(json::read_string(node), target.github_token);
    });
    return r;
  }();
  return record;
}

json::Result<AppSettings> read_stored(std::string_view text) {
  return json::decode<AppSettings>(text, [](const Node& node) { return settings_record().read(node); });
}

}  // namespace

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
  json::Value out = json::Value::object();
  out["ram_mb"] = settings.ram_mb;
  out["game_dir"] = settings.game_dir;
  out["github_token"] = sealer.seal(settings.github_token).value_or("");
  return json::pretty(out);
}

json::Value settings_value(const AppSettings& settings) {
  json::Value out = json::Value::object();
  out["ram_mb"] = settings.ram_mb;
  out["game_dir"] = settings.game_dir;
  out["github_token"] = settings.github_token;
  return out;
}

AppSettings load_settings(const Environment& env) {
  std::error_code ignored;
  std::filesystem::create_directories(env.config_dir, ignored);
  auto text = fs::read_file(env.config_dir / settings_file_name);
  if (text) {
    if (auto settings = parse_settings(*text, env.sealer)) return *settings;
  }
  return default_settings(env.data_dir);
}

void save_settings_file(const Environment& env, const AppSettings& settings) {
  std::string text;
  try {
    text = settings_file_text(settings, env.sealer);
  } catch (const std::exception&) {
    return;  // a text that cannot be made is not written
  }
  std::error_code ignored;
  std::filesystem::create_directories(env.config_dir, ignored);
  replace_store_file(env.config_dir / settings_file_name, text,
                     [](std::string_view old) { return read_stored(old).has_value(); });
}

}  // namespace velmora
