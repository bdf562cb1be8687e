#include "auth/microsoft_login.h"

#include "auth/exchange.h"
#include "auth/requests.h"
#include "auth/token_poll.h"

namespace velmora::auth {

std::expected<DeviceCodeResponse, AuthError> request_device_code(const services::Services& services) {
  http::Client client;
  return exchange<DeviceCodeResponse>(client, device_code_request(services), decode_device_code_response);
}

std::expected<SignedIn, AuthError> login_with_device_code(const services::Services& services,
                                                          std::string_view device_code,
                                                          std::uint64_t interval, const Sleeper& sleep) {
  http::Client client;
  auto microsoft_token = poll_for_token(client, services, device_code, interval, sleep);
  if (!microsoft_token) return std::unexpected(microsoft_token.error());
  return sign_in_to_game(client, services, *microsoft_token);
}

}  // namespace velmora::auth
