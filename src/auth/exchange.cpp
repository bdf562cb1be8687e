#include "auth/exchange.h"

namespace velmora::auth {

std::expected<http::Response, AuthError> send(http::Client& client, const http::Request& request) {
  auto response = client.send(request);
  if (!response) return std::unexpected(AuthError::network(response.error().text()));
  return std::move(*response);
}

}  // namespace velmora::auth
