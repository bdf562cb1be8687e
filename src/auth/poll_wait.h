// The wait between token attempts.
//
// The interval comes from the identity service through the page, so its
// arithmetic saturates instead of wrapping, and one wait never exceeds a day:
// a huge interval can neither overflow nor wrap round to a busy loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace velmora::auth {

// Blocks the calling task for the given time. Tests pass a recorder.
using Sleeper = std::function<void(std::chrono::seconds)>;

// Sleeps the calling thread for real.
Sleeper real_sleeper();

inline constexpr std::uint64_t longest_wait_seconds = 24 * 60 * 60;
// What a slow-down answer adds to every later wait.
inline constexpr std::uint64_t slow_down_step_seconds = 5;

// `seconds` + 5, or the largest value when that would overflow.
std::uint64_t slowed_down(std::uint64_t seconds);

// The wait to sleep: `seconds`, at most one day.
std::chrono::seconds clamped_wait(std::uint64_t seconds);

}  // namespace velmora::auth
