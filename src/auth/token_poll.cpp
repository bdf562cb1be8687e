#include "auth/token_poll.h"

#include <optional>

#include "auth/exchange.h"
#include "auth/records.h"
#include "auth/requests.h"

namespace velmora::auth {

namespace {

// A refused attempt: keep polling (after slowing down, maybe), or stop.
std::expected<void, AuthError> judge_refusal(const http::Response& response, std::uint64_t& wait) {
  auto answer = read_reply(decode_token_error_response(response.body));
  if (!answer) return std::unexpected(answer.error());
  const std::string& code = answer->error;
  if (code == "authorization_pending") return {};
  if (code == "slow_down") {
    wait = slowed_down(wait);
    return {};
  }
  if (code == "expired_token") return std::unexpected(AuthError::expired());
  return std::unexpected(AuthError::refused(code));
}

// One attempt: the access token, none to wait and try again, or the end.
std::expected<std::optional<std::string>, AuthError> attempt(http::Client& client,
                                                             const http::Request& request,
                                                             std::uint64_t& wait) {
  auto response = send(client, request);
  if (!response) return std::unexpected(response.error());
  if (response->ok()) {
    auto token = read_reply(decode_token_response(response->body));
    if (!token) return std::unexpected(token.error());
    return std::move(token->access_token);  // the refresh token goes with the record
  }
  if (auto go_on = judge_refusal(*response, wait); !go_on) return std::unexpected(go_on.error());
  return std::nullopt;
}

}  // namespace

std::expected<std::string, AuthError> poll_for_token(http::Client& client, const services::Services& services,
                                                     std::string_view device_code, std::uint64_t interval,
                                                     const Sleeper& sleep) {
  const http::Request request = token_request(services, device_code);
  std::uint64_t wait = interval;
  for (;;) {
    auto outcome = attempt(client, request, wait);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (*outcome) return std::move(**outcome);
    sleep(clamped_wait(wait));
  }
}

}  // namespace velmora::auth
