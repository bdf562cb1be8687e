#include "auth/poll_wait.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace velmora::auth {

Sleeper real_sleeper() {
  return [](std::chrono::seconds wait) { std::this_thread::sleep_for(wait); };
}

std::uint64_t slowed_down(std::uint64_t seconds) {
  constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
  return seconds > largest - slow_down_step_seconds ? largest : seconds + slow_down_step_seconds;
}

std::chrono::seconds clamped_wait(std::uint64_t seconds) {
  return std::chrono::seconds(
      static_cast<std::chrono::seconds::rep>(std::min(seconds, longest_wait_seconds)));
}

}  // namespace velmora::auth
