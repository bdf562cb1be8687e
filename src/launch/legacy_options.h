// The game options an old version document requires beyond the fixed list.
//
// A document written before 1.13 gives its game options as one template text
// ("minecraftArguments"), and some of its options are ones the fixed list
// does not give: 1.7 refuses to start without "--userProperties", alpha and
// beta documents name a "--tweakClass" and two words with no option before
// them (the player's name and the session). Those follow the fixed list, in
// the template's order, with their placeholders filled; an option the fixed
// list already gives is left out with its value.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "launch/params.h"
#include "loaders/placeholders.h"

namespace velmora::launch {

// The options of `params.game_arguments_template` (none without one) whose
// name is not in `given`, filled from `values` and the values only old
// templates name: user_properties ("{}": no properties), auth_session
// ("token:TOKEN:UUID" for a Microsoft profile with a token, "-" otherwise)
// and game_assets (the folder the game reads its assets from,
// game_assets_dir). The template's words are split on white space into
// "--name value" pairs, "--flag" alone when the next word is an option too,
// and words standing alone.
std::vector<std::string> template_options(const LaunchParams& params, std::span<const std::string_view> given,
                                          loaders::Placeholders values);

}  // namespace velmora::launch
