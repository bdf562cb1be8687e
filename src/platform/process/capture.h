// Run a program to its end and keep what it wrote: for short probes such as
// "java -version" and the loader installers' steps.
//
// The child gets no input (/dev/null), its own process group, and both output
// streams piped and drained at the same time, so a chatty child never blocks
// on a full pipe. Of each stream at most the first and the last
// `kept_stream_bytes` are kept, the rest read and dropped: a child that writes
// without end holds no more memory than that. When the time limit passes, the
// whole group is killed and the run counts as timed out. The child never
// outlives the launcher: the kernel kills it when the calling thread ends
// (which waits for it here), whatever ends the launcher, kill -9 included.
// Helpers the child starts itself are killed with its group at the limit only.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "platform/process/error.h"
#include "platform/process/exit_status.h"

namespace velmora::process {

inline constexpr std::size_t kept_stream_bytes = 1024 * 1024;

struct Captured {
  ExitStatus status;
  // Each stream whole when it is at most twice `kept_stream_bytes`; past
  // that, its first and its last `kept_stream_bytes` around the line
  // "[... N octets omis ...]", N the bytes left out.
  std::string out;
  std::string err;
};

struct CaptureError {
  enum class Kind { start_failed, timed_out, wait_failed };
  Kind kind = Kind::start_failed;
  Error cause;  // for start_failed and wait_failed
};

// `argv[0]` is the program: a path, or a bare name looked up on PATH.
std::expected<Captured, CaptureError> run_capture(const std::vector<std::string>& argv,
                                                  std::chrono::milliseconds time_limit);

}  // namespace velmora::process
