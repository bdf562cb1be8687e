/*
 * Turns LaunchParams into the argument list that follows the Java program. game_arguments takes
 * the session, the placeholder values and the fixed options from the same params, then appends
 * them in the order Java needs: JVM options and -cp before the main class, game arguments after
 * it. The fixed keys also go to template_arguments, whose words are placed on both sides of the
 * fixed block.
 */
#include "launch/command_line.h"

#include "launch/jvm_flags.h"
#include "launch/legacy_options.h"
#include "platform/text/utf8.h"

namespace velmora::launch {

using text::path_text;

Session session_of(const app::Profile& profile) {
  if (profile.kind == app::AuthKind::Microsoft) return {profile.access_token.value_or(""), "msa"};
  return {std::string(offline_access_token), "legacy"};
}

std::string classpath_text(const std::vector<std::filesystem::path>& classpath) {
  std::string text;
  // Separators go only between entries, since Java reads an empty classpath element as the current
  // folder.
  for (std::size_t i = 0; i < classpath.size(); ++i) {
    if (i > 0) text += classpath_separator;
    text += path_text(classpath[i]);
  }
  return text;
}

// The result refers into `params` and must not outlive it.
const std::filesystem::path& game_assets_dir(const LaunchParams& params) {
  return params.named_assets_dir ? *params.named_assets_dir : params.assets_dir;
}

loaders::Placeholders placeholder_values(const LaunchParams& params) {
  const Session session = session_of(params.profile);
  // clientid and auth_xuid are listed with empty values so that their placeholders vanish instead
  // of staying as written. assets_root is the plain assets root even when a named folder exists,
  // unlike --assetsDir in game_arguments. The "." for the game directory holds only if the process
  // is started in that folder.
  return {
      {"natives_directory", path_text(params.natives_dir)},
      {"library_directory", path_text(params.game_dir / "libraries")},
      {"classpath_separator", std::string(classpath_separator)},
      {"classpath", classpath_text(params.classpath)},
      {"auth_player_name", params.profile.username},
      {"auth_uuid", params.profile.uuid},
      {"auth_access_token", session.access_token},
      {"user_type", session.user_type},
      {"version_name", params.version_id},
      {"version_type", "release"},
      {"game_directory", "."},
      {"assets_root", path_text(params.assets_dir)},
      {"assets_index_name", params.asset_index_id},
      {"clientid", ""},
      {"auth_xuid", ""},
  };
}

std::vector<std::string> game_arguments(const LaunchParams& params) {
  const Session session = session_of(params.profile);
  const loaders::Placeholders values = placeholder_values(params);
  const std::string ram = std::to_string(params.ram_mb);

  // Start and maximum heap are equal: 4096 gives -Xms4096M and -Xmx4096M.
  std::vector<std::string> args{"-Xms" + ram + "M", "-Xmx" + ram + "M"};
  for (std::string& flag : default_jvm_flags(params.ram_mb)) args.push_back(std::move(flag));
  args.push_back("-Djava.library.path=" + path_text(params.natives_dir));
  if (params.logging_argument) args.push_back(*params.logging_argument);
  for (const std::string& arg : params.extra_jvm_args)
    args.push_back(loaders::substitute_placeholders(arg, values));
  args.push_back("-cp");
  args.push_back(classpath_text(params.classpath));
  // Java hands everything after this word to the game, so a JVM option must be pushed before it.
  args.push_back(params.main_class);
  const std::pair<const char*, std::string> fixed[] = {
      {"--username", params.profile.username},
      {"--uuid", params.profile.uuid},
      {"--accessToken", session.access_token},
      {"--userType", session.user_type},
      {"--version", params.version_id},
      {"--versionType", "release"},
      {"--gameDir", "."},
      {"--assetsDir", path_text(game_assets_dir(params))},
      {"--assetIndex", params.asset_index_id},
  };
  // These views point at the string literals in `fixed`, so they stay valid throughout.
  std::vector<std::string_view> given;
  for (const auto& [key, value] : fixed) given.push_back(key);
  TemplateArguments from_template = template_arguments(params, given, values);
  for (std::string& word : from_template.leading) args.push_back(std::move(word));
  for (const auto& [key, value] : fixed) {
    args.emplace_back(key);
    args.push_back(value);
  }
  for (std::string& option : from_template.options) args.push_back(std::move(option));
  for (const std::string& arg : params.extra_game_args)
    args.push_back(loaders::substitute_placeholders(arg, values));
  return args;
}

}  // namespace velmora::launch
