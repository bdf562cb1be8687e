#include "platform/process/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace velmora::process::detail {

namespace {

std::unexpected<Error> failure(int code) { return std::unexpected(Error{fs::system_error(code)}); }

// Owns the spawn attribute and file-action objects for one call.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawnattr_init(&attr_);
    ::posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

// A pipe whose two ends are closed on exec; dup2 clears that flag on the copy
// the child keeps, so no other child started meanwhile inherits either end.
std::expected<std::pair<fs::Fd, fs::Fd>, Error> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return failure(errno);
  return std::pair<fs::Fd, fs::Fd>{fs::Fd(ends[0]), fs::Fd(ends[1])};
}

int configure(SpawnSetup& setup, const SpawnRequest& request, int out_write, int err_write) {
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (request.new_session) flags |= POSIX_SPAWN_SETSID;
  if (request.new_group && !request.new_session) flags |= POSIX_SPAWN_SETPGROUP;
  // The child starts with no blocked signal and SIGPIPE at its default, whatever
  // the launcher's threads have set for themselves.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  int rc = ::posix_spawnattr_setflags(&setup.attr_, flags);
  if (rc == 0) rc = ::posix_spawnattr_setsigmask(&setup.attr_, &none);
  if (rc == 0) rc = ::posix_spawnattr_setsigdefault(&setup.attr_, &defaults);
  if (rc == 0 && request.new_group) rc = ::posix_spawnattr_setpgroup(&setup.attr_, 0);
  if (rc == 0 && request.null_input)
    rc = ::posix_spawn_file_actions_addopen(&setup.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&setup.actions_, out_write, STDOUT_FILENO);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&setup.actions_, err_write, STDERR_FILENO);
  // Nothing of the launcher but the three standard streams reaches the child,
  // whoever opened a descriptor without close-on-exec (a library's socket, a
  // random device): glibc closes the rest in the child, after the fork and
  // before the exec, with close_range or a walk of its descriptor table.
  if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(&setup.actions_, STDERR_FILENO + 1);
  if (rc == 0 && request.working_dir)
    rc = ::posix_spawn_file_actions_addchdir_np(&setup.actions_, request.working_dir->c_str());
  return rc;
}

// The child changes folder before it runs the program, so a relative program
// path would be looked up from the working folder: anchor it to ours, where it
// was found. A bare name still goes through PATH.
std::string program_path(const SpawnRequest& request) {
  const std::string& program = request.argv.front();
  if (!request.working_dir || program.front() == '/' || program.find('/') == std::string::npos)
    return program;
  std::error_code error;
  const std::filesystem::path anchored = std::filesystem::absolute(program, error);
  return error ? program : anchored.string();
}

}  // namespace

std::expected<Spawned, Error> spawn_piped(const SpawnRequest& request) {
  if (request.argv.empty() || request.argv.front().empty()) return failure(ENOENT);
  const std::string program = program_path(request);
  auto out = make_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = make_pipe();
  if (!err) return std::unexpected(err.error());

  SpawnSetup setup;
  if (const int rc = configure(setup, request, out->second.get(), err->second.get()); rc != 0)
    return failure(rc);

  std::vector<char*> argv;
  argv.reserve(request.argv.size() + 1);
  for (const std::string& arg : request.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  // glibc reports a failed exec (missing program, no access) as the result here.
  const int rc = ::posix_spawnp(&pid, program.c_str(), &setup.actions_, &setup.attr_, argv.data(), environ);
  if (rc != 0) return failure(rc);

  Spawned spawned;
  spawned.pid = pid;
  spawned.out = std::move(out->first);
  spawned.err = std::move(err->first);
  return spawned;  // the write ends close here, so EOF arrives when the child closes its copies
}

}  // namespace velmora::process::detail
