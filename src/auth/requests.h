// The six requests of the sign-in chain, built from the service settings.
//
// Only the content type of a body and the bearer token of the profile request
// are added to the HTTP client's own headers. JSON bodies are compact with
// their keys in a fixed order.
#pragma once

#include <string>
#include <string_view>

#include "platform/http/client.h"
#include "platform/services/services.h"

namespace velmora::auth {

inline constexpr std::string_view sign_in_scope = "XboxLive.signin offline_access";
inline constexpr std::string_view device_code_grant = "urn:ietf:params:oauth:grant-type:device_code";

// 1. POST {microsoft_login}/consumers/oauth2/v2.0/devicecode, form client_id, scope.
http::Request device_code_request(const services::Services& services);
// 2. POST {microsoft_login}/consumers/oauth2/v2.0/token, form client_id, grant_type, device_code.
http::Request token_request(const services::Services& services, std::string_view device_code);
// 3. POST {xbox_user_auth}/user/authenticate with the Microsoft access token.
http::Request xbox_user_request(const services::Services& services, std::string_view microsoft_token);
// 4. POST {xbox_xsts}/xsts/authorize with the Xbox Live user token.
http::Request xsts_request(const services::Services& services, std::string_view user_token);
// 5. POST {minecraft_services}/authentication/login_with_xbox.
http::Request game_login_request(const services::Services& services, std::string_view user_hash,
                                 std::string_view xsts_token);
// 6. GET {minecraft_services}/minecraft/profile with "Authorization: Bearer {game token}".
http::Request game_profile_request(const services::Services& services, std::string_view game_token);

// "XBL3.0 x={user_hash};{xsts_token}", with no space anywhere.
std::string identity_token(std::string_view user_hash, std::string_view xsts_token);

}  // namespace velmora::auth
