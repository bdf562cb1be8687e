#include "auth/profile_makers.h"

#include <utility>

#include "platform/crypto/uuid.h"

namespace velmora::auth {

app::Profile make_offline_profile(std::string username) {
  app::Profile profile;
  profile.id = crypto::uuid_v4();
  profile.uuid = crypto::uuid_v3("OfflinePlayer:" + username);
  profile.username = std::move(username);
  profile.kind = app::AuthKind::Offline;
  return profile;
}

app::Profile make_microsoft_profile(std::string access_token, GameIdentity identity) {
  app::Profile profile;
  profile.id = crypto::uuid_v4();
  profile.username = std::move(identity.name);
  profile.uuid = std::move(identity.id);
  profile.kind = app::AuthKind::Microsoft;
  profile.access_token = std::move(access_token);
  return profile;
}

}  // namespace velmora::auth
