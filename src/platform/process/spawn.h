// The one place that starts programs: argv vectors through fork and execve,
// never a shell, a bare name looked up on PATH as execvp does. The child
// inherits standard input (or /dev/null), the two pipes as standard output and
// error, and no other descriptor of the launcher; it starts with no signal
// blocked and every handled one (and SIGPIPE) at its default action. A program
// that cannot be run (missing, no access, a working folder that cannot be
// entered) is the start's failure, with the system's error.
// Internal to the process layer; use capture.h or child.h.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/fd.h"
#include "platform/process/error.h"

namespace velmora::process::detail {

struct SpawnRequest {
  std::vector<std::string> argv = {};  // argv[0] is the program: a path, or a name looked up on PATH
  std::optional<std::filesystem::path> working_dir = {};
  bool null_input = false;   // standard input from /dev/null instead of the parent's
  bool new_session = false;  // setsid(): the child leads a session of its own
  bool new_group = false;    // its own process group, so the whole group can be killed
  // Killed (SIGKILL) when the thread that started it ends, however the
  // launcher ends, kill -9 included (the kernel's parent-death signal): the
  // caller must wait for the child on that same thread.
  bool ends_with_parent = false;
};

struct Spawned {
  pid_t pid = -1;
  fs::Fd out;  // read end of the child's standard output
  fs::Fd err;  // read end of the child's standard error
};

std::expected<Spawned, Error> spawn_piped(const SpawnRequest& request);

}  // namespace velmora::process::detail
