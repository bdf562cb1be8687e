// The two makers of new profiles. A maker only builds the record; storing it
// and choosing the active profile belong to add_profile.
#pragma once

#include <string>

#include "app/records.h"

namespace velmora::auth {

// A random id, the name-based UUID of "OfflinePlayer:" + the name (taken as
// given: no trimming, no case change), kind Offline, no token.
app::Profile make_offline_profile(std::string username);

// The game services' own identity of a signed-in player.
struct GameIdentity {
  std::string id;  // as the game services sent it (no hyphens added or removed)
  std::string name;
};

// A random id, the game identity, kind Microsoft, the game-services token.
app::Profile make_microsoft_profile(std::string access_token, GameIdentity identity);

}  // namespace velmora::auth
