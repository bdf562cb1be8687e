#include "auth/requests.h"

#include <utility>
#include <vector>

#include "platform/http/url.h"
#include "platform/json/json.h"

namespace velmora::auth {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

http::Request form_post(std::string url, const Pairs& pairs) {
  return http::Request{"POST",
                       std::move(url),
                       {{"Content-Type", "application/x-www-form-urlencoded"}},
                       http::form_body(pairs)};
}

http::Request json_post(std::string url, const json::Value& body) {
  return http::Request{"POST", std::move(url), {{"Content-Type", "application/json"}}, json::compact(body)};
}

// Builds an object whose keys keep the order they are given in.
json::Value object(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Value out = json::Value::object();
  for (const auto& [key, value] : members) out[key] = value;
  return out;
}

}  // namespace

http::Request device_code_request(const services::Services& services) {
  return form_post(services.microsoft_login + "/consumers/oauth2/v2.0/devicecode",
                   {{"client_id", services.microsoft_client_id}, {"scope", std::string(sign_in_scope)}});
}

http::Request token_request(const services::Services& services, std::string_view device_code) {
  return form_post(services.microsoft_login + "/consumers/oauth2/v2.0/token",
                   {{"client_id", services.microsoft_client_id},
                    {"grant_type", std::string(device_code_grant)},
                    {"device_code", std::string(device_code)}});
}

http::Request xbox_user_request(const services::Services& services, std::string_view microsoft_token) {
  const json::Value properties = object({{"AuthMethod", "RPS"},
                                         {"SiteName", services.xbox_site_name},
                                         {"RpsTicket", "d=" + std::string(microsoft_token)}});
  return json_post(
      services.xbox_user_auth + "/user/authenticate",
      object(
          {{"Properties", properties}, {"RelyingParty", services.xbox_relying_party}, {"TokenType", "JWT"}}));
}

http::Request xsts_request(const services::Services& services, std::string_view user_token) {
  const json::Value properties =
      object({{"SandboxId", "RETAIL"}, {"UserTokens", json::Value::array({std::string(user_token)})}});
  return json_post(services.xbox_xsts + "/xsts/authorize",
                   object({{"Properties", properties},
                           {"RelyingParty", services.minecraft_relying_party},
                           {"TokenType", "JWT"}}));
}

http::Request game_login_request(const services::Services& services, std::string_view user_hash,
                                 std::string_view xsts_token) {
  return json_post(services.minecraft_services + "/authentication/login_with_xbox",
                   object({{"identityToken", identity_token(user_hash, xsts_token)}}));
}

http::Request game_profile_request(const services::Services& services, std::string_view game_token) {
  return http::Request{"GET",
                       services.minecraft_services + "/minecraft/profile",
                       {{"Authorization", "Bearer " + std::string(game_token)}},
                       {}};
}

std::string identity_token(std::string_view user_hash, std::string_view xsts_token) {
  std::string out = "XBL3.0 x=";
  out += user_hash;
  out += ';';
  out += xsts_token;
  return out;
}

}  // namespace velmora::auth
