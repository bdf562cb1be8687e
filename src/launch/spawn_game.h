// Starting the game and watching its first seconds.
//
// Creates the game and working folders, starts Java (argv only) in the working
// folder in a session of its own, empties and refills "java-stdout.log" and
// "java-stderr.log" there, then watches the game: still running after the
// watch, or ended with code 0, is success; any other end within the watch
// (a signal included) is an early exit reported with the error log's text, or
// the output log's when the error log is blank: its last `shown_log_bytes`,
// after a line "[... N octets omis ...]" when the log is longer. The game is
// never waited for after the watch and never stopped; a waiter thread reaps
// it when it ends.
// Nothing here writes the command line or the token anywhere else.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>

#include "launch/error.h"
#include "launch/params.h"

namespace velmora::launch {

inline constexpr std::size_t shown_log_bytes = 1024 * 1024;

struct WatchOptions {
  std::chrono::milliseconds watch{8000};  // how long an early exit counts as a failure
  std::chrono::milliseconds settle{200};  // at most this long for the logs to catch up after the game ended
};

std::expected<void, LaunchError> spawn_game(const LaunchParams& params, const WatchOptions& options = {});

}  // namespace velmora::launch
