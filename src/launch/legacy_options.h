// The game arguments an old version document requires beyond the fixed list.
//
// A document written before 1.13 gives its game options as one template text
// ("minecraftArguments"), and some of its words are ones the fixed list does
// not give: 1.7 refuses to start without "--userProperties", alpha and beta
// documents name a "--tweakClass", and they begin with two words with no
// option before them (the player's name and the session), which the launch
// wrapper's tweakers and those games' own main classes take by position: the
// first two words that are not options. So the template's leading words come
// first, right after the main class; its other options that the fixed list
// lacks follow the fixed list, in the template's order. Every word gets its
// placeholders filled; an option the fixed list already gives is left out
// with its value.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "launch/params.h"
#include "loaders/placeholders.h"

namespace velmora::launch {

// The words of `params.game_arguments_template` (none without one), filled
// from `values` and the values only old templates name: user_properties
// ("{}": no properties), auth_session ("token:TOKEN:UUID" for a Microsoft
// profile with a token, "-" otherwise) and game_assets (the folder the game
// reads its assets from, game_assets_dir). The template's words are split on
// white space; the words before its first option ("--name") are `leading`;
// the rest are read as "--name value" pairs, "--flag" alone when the next word
// is an option too, and words standing alone, and `options` keeps those whose
// name is not in `given`.
struct TemplateArguments {
  std::vector<std::string> leading;
  std::vector<std::string> options;
};
TemplateArguments template_arguments(const LaunchParams& params, std::span<const std::string_view> given,
                                     loaders::Placeholders values);

}  // namespace velmora::launch
