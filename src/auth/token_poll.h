// Waiting for the player: the device-code token poll.
//
// The first attempt goes out at once. An "authorization_pending" answer waits
// the current wait and tries again; "slow_down" makes this and every later
// wait five seconds longer; "expired_token" ends with AuthError::Expired; any
// other code ends with AuthError::Refused naming it. A transport failure ends
// the poll at once and is not retried.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "auth/auth_error.h"
#include "auth/poll_wait.h"
#include "platform/http/client.h"
#include "platform/services/services.h"

namespace velmora::auth {

// The Microsoft access token once the player has approved the code.
std::expected<std::string, AuthError> poll_for_token(http::Client& client, const services::Services& services,
                                                     std::string_view device_code, std::uint64_t interval,
                                                     const Sleeper& sleep);

}  // namespace velmora::auth
