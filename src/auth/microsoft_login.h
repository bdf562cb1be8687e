// Microsoft sign-in by device code (RFC 8628), as two operations.
//
// `request_device_code` gets the code the player types and the page where to
// type it. `login_with_device_code` then polls the token endpoint until the
// player has approved the code and turns the Microsoft token into the game
// services' token and the account's game profile. Nothing is kept between the
// two: the page holds the device code and the interval. Neither operation
// touches the stores; the sign-in command stores the profile.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "auth/auth_error.h"
#include "auth/poll_wait.h"
#include "auth/records.h"
#include "auth/xbox_chain.h"
#include "platform/services/services.h"

namespace velmora::auth {

// One new HTTP client; the reply is read whatever its status, so a refusal
// ends as "erreur réseau: error decoding response body".
std::expected<DeviceCodeResponse, AuthError> request_device_code(const services::Services& services);

// One new HTTP client for every request of the chain. `interval` is the
// first wait in seconds; `sleep` carries out each wait.
std::expected<SignedIn, AuthError> login_with_device_code(const services::Services& services,
                                                          std::string_view device_code,
                                                          std::uint64_t interval,
                                                          const Sleeper& sleep = real_sleeper());

}  // namespace velmora::auth
