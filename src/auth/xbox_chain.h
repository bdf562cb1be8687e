// From the Microsoft access token to the game profile: Xbox Live user
// authentication, XSTS authorisation, the game services' login and the
// profile, in this order, each reply read whatever its status.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "auth/auth_error.h"
#include "auth/records.h"
#include "platform/http/client.h"
#include "platform/services/services.h"

namespace velmora::auth {

// What a finished sign-in gives: the game-services access token and the account.
struct SignedIn {
  std::string access_token;
  McProfileResponse profile;
};

// An Xbox Live user reply without a user-hash entry ends with
// "réponse inattendue de xbl display claims vides"; of several entries the
// first one's hash is used.
std::expected<SignedIn, AuthError> sign_in_to_game(http::Client& client, const services::Services& services,
                                                   std::string_view microsoft_token);

}  // namespace velmora::auth
