// The two sign-in commands of the bridge.
//
//   start_microsoft_login                   -> DeviceCodeInfo
//   poll_microsoft_login(deviceCode, interval) -> the stored Profile
//
// The poll returns only when the sign-in has ended. On success the new
// Microsoft profile is appended to the profiles store under its lock (taken
// once, after the last network reply) and answered as stored; on failure
// nothing is stored and the answer is the AuthError text.
#pragma once

#include "auth/poll_wait.h"
#include "bridge/command.h"

namespace velmora::wiring {

// `sleep` carries out the waits of the token poll.
void register_auth_commands(bridge::Registry& registry, auth::Sleeper sleep = auth::real_sleeper());

}  // namespace velmora::wiring
