// A portable copy of the velmora-invoke harness in a fresh folder: the binary
// with a ".portable" marker beside it, run as its own process with the
// per-user folders (and so the seal key) inside the temporary folder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace velmora::test {

struct HarnessRun {
  int status = -1;          // exit code, -1 when it did not exit normally
  std::string out;          // the answer (or the rejection text)
  std::string err;          // progress texts, one per line
  long peak_memory_kb = 0;  // the process's largest resident set, as the system counted it
};

class PortableHarness {
 public:
  // `invoke_binary` is the built harness (tests get it as VELMORA_INVOKE_PATH).
  explicit PortableHarness(const std::filesystem::path& invoke_binary);

  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }

  // Runs `velmora-invoke ARGS...` and waits for it.
  HarnessRun run(std::vector<std::string> args) const;
  // Starts it without waiting: its pid (-1 when it could not start), for the
  // caller to wait for. Its output goes to the files run() reads.
  pid_t start(std::vector<std::string> args) const;

 private:
  std::filesystem::path out_path() const { return dir_ / "stdout.txt"; }
  std::filesystem::path err_path() const { return dir_ / "stderr.txt"; }

  TempDir dir_;
  std::filesystem::path binary_;
};

}  // namespace velmora::test
