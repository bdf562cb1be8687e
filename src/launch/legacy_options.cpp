/*
 * Splits an old version's argument template into words, fills their placeholders and sorts them
 * into leading words and options the caller doesn't already give. One index runs through both
 * loops of template_arguments: the first stops at the first option, and the second carries on from
 * there.
 */
#include "launch/legacy_options.h"

#include <algorithm>

#include "launch/command_line.h"
#include "platform/text/utf8.h"

namespace velmora::launch {

namespace {

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  constexpr std::string_view blanks = " \t\r\n";
  for (std::size_t at = text.find_first_not_of(blanks); at != std::string_view::npos;
       at = text.find_first_not_of(blanks, at)) {
    // The last word may have no blank after it, so npos is brought down to the text's end.
    const std::size_t end = std::min(text.find_first_of(blanks, at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

bool is_option(std::string_view word) { return word.starts_with("--"); }

void add_legacy_placeholders(const LaunchParams& params, loaders::Placeholders& values) {
  const app::Profile& profile = params.profile;
  const bool signed_in =
      profile.kind == app::AuthKind::Microsoft && profile.access_token && !profile.access_token->empty();
  values["user_properties"] = "{}";
  values["auth_session"] = signed_in ? "token:" + *profile.access_token + ":" + profile.uuid : "-";
  values["game_assets"] = text::path_text(game_assets_dir(params));
}

}  // namespace

TemplateArguments template_arguments(const LaunchParams& params, std::span<const std::string_view> given,
                                     loaders::Placeholders values) {
  TemplateArguments out;
  if (!params.game_arguments_template) return out;
  add_legacy_placeholders(params, values);
  const std::vector<std::string_view> words = words_of(*params.game_arguments_template);
  std::size_t i = 0;
  // Filling happens after splitting, so a value with a space in it, such as a folder path, stays
  // one argument.
  for (; i < words.size() && !is_option(words[i]); ++i)
    out.leading.push_back(loaders::substitute_placeholders(words[i], values));
  for (; i < words.size(); ++i) {
    // With `--demo --width 800`, `--demo` stands alone and `--width` takes 800; the bounds check
    // keeps the last word from looking past the end.
    const bool takes_value = is_option(words[i]) && i + 1 < words.size() && !is_option(words[i + 1]);
    const std::size_t count = takes_value ? 2 : 1;
    const bool known = is_option(words[i]) && std::ranges::find(given, words[i]) != given.end();
    if (!known)
      for (std::size_t k = i; k < i + count; ++k)
        out.options.push_back(loaders::substitute_placeholders(words[k], values));
    // The loop's own step covers the first word, so this skips only the value.
    i += count - 1;
  }
  return out;
}

}  // namespace velmora::launch
