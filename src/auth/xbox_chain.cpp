/*
 * Trades a Microsoft access token for a game session through four requests, each built from what
 * earlier ones returned: the user token goes into the XSTS request, the XSTS token and the user
 * hash into the game login, the game token into the profile request. The first error ends the
 * chain and is handed back unchanged. Nothing is kept between calls; the tokens live in locals
 * until the result takes the game token.
 */
#include "auth/xbox_chain.h"

#include <algorithm>
#include <utility>

#include "auth/exchange.h"
#include "auth/requests.h"

namespace velmora::auth {

namespace {

// The hash is kept beside the token because the game login needs it after the XSTS step, which
// hands back a token only.
struct XboxUser {
  std::string token;
  std::string user_hash;
};

std::expected<XboxUser, AuthError> authenticate_user(http::Client& client, const services::Services& services,
                                                     std::string_view microsoft_token) {
  auto reply =
      exchange<XblResponse>(client, xbox_user_request(services, microsoft_token), decode_xbl_response);
  if (!reply) return std::unexpected(reply.error());
  // front() on an empty list is undefined behaviour, so this test must stay ahead of the move
  // below.
  if (reply->display_claims.xui.empty())
    return std::unexpected(AuthError::unexpected("xbl display claims vides"));
  return XboxUser{std::move(reply->token), std::move(reply->display_claims.xui.front().uhs)};
}

std::expected<std::string, AuthError> authorize_xsts(http::Client& client, const services::Services& services,
                                                     std::string_view user_token) {
  auto reply = exchange<XblResponse>(client, xsts_request(services, user_token), decode_xbl_response);
  if (!reply) return std::unexpected(reply.error());
  return std::move(reply->token);
}

// The game token travels in a header line: one holding a control character
// (a line break would start a header of the sender's choosing) is no token.
bool fits_in_header(std::string_view token) {
  // Read as unsigned char: where char is signed, a byte such as 0xe9 would be negative and count
  // as below 0x20.
  return std::none_of(token.begin(), token.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

std::expected<std::string, AuthError> log_in_to_game(http::Client& client, const services::Services& services,
                                                     std::string_view user_hash,
                                                     std::string_view xsts_token) {
  auto reply = exchange<McAuthResponse>(client, game_login_request(services, user_hash, xsts_token),
                                        decode_mc_auth_response);
  if (!reply) return std::unexpected(reply.error());
  // Tested here because the caller's next step builds the profile request from this token.
  if (!fits_in_header(reply->access_token)) return std::unexpected(AuthError::decoding());
  return std::move(reply->access_token);
}

}  // namespace

std::expected<SignedIn, AuthError> sign_in_to_game(http::Client& client, const services::Services& services,
                                                   std::string_view microsoft_token) {
  auto user = authenticate_user(client, services, microsoft_token);
  if (!user) return std::unexpected(user.error());
  auto xsts_token = authorize_xsts(client, services, user->token);
  if (!xsts_token) return std::unexpected(xsts_token.error());
  auto game_token = log_in_to_game(client, services, user->user_hash, *xsts_token);
  if (!game_token) return std::unexpected(game_token.error());
  auto profile = exchange<McProfileResponse>(client, game_profile_request(services, *game_token),
                                             decode_mc_profile_response);
  if (!profile) return std::unexpected(profile.error());
  // The game token may be moved only now, once the profile request has read it.
  return SignedIn{std::move(*game_token), std::move(*profile)};
}

}  // namespace velmora::auth
