// One command through a portable harness with JSON arguments: the run as it
// ended, or (for a command expected to succeed) its parsed answer.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/portable_harness.h"

namespace velmora::test {

inline HarnessRun run_command(const PortableHarness& harness, const std::string& command,
                              const nlohmann::json& arguments) {
  return harness.run({command, arguments.dump()});
}

// The answer of a command that must succeed; null (and a failed expectation) otherwise.
inline nlohmann::json answer_of(const PortableHarness& harness, const std::string& command,
                                const nlohmann::json& arguments) {
  const HarnessRun ran = run_command(harness, command, arguments);
  EXPECT_EQ(ran.status, 0) << command << ": " << ran.out;
  return ran.status == 0 ? nlohmann::json::parse(ran.out) : nlohmann::json();
}

// A command refused with a text that starts with `text_start`, whose process
// grew by less than 64 MiB over `quiet`, a run of a command that reads
// nothing: what it refused was never held in memory. Under the address
// sanitizer freed memory waits in its quarantine (up to 256 MB), so a long
// stream of small pieces grows the process whatever the code holds: the
// growth is checked in the plain build only.
inline void expect_refused_in_little_memory(const HarnessRun& ran, const std::string& text_start,
                                            const HarnessRun& quiet) {
  EXPECT_NE(ran.status, 0);
  EXPECT_TRUE(ran.out.starts_with(text_start)) << ran.out;
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(ran.peak_memory_kb - quiet.peak_memory_kb, 64 * 1024)
      << "peak resident memory, in KB: " << ran.peak_memory_kb << " against " << quiet.peak_memory_kb;
#else
  (void)quiet;
#endif
}

}  // namespace velmora::test
