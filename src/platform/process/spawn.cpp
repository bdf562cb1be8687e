#include "platform/process/spawn.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

extern char** environ;

namespace velmora::process::detail {

namespace {

std::unexpected<Error> failure(int code) { return std::unexpected(Error{fs::system_error(code)}); }

// A pipe whose two ends are closed on exec; dup2 clears that flag on the copy
// the child keeps, so no other child started meanwhile inherits either end.
std::expected<std::pair<fs::Fd, fs::Fd>, Error> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return failure(errno);
  return std::pair<fs::Fd, fs::Fd>{fs::Fd(ends[0]), fs::Fd(ends[1])};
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

// The files the child tries in turn, as execvp would: a name holding a "/" is
// the one file, a bare name each folder of PATH (the system's default when
// unset). Built before the fork: the child may not allocate.
std::vector<std::string> candidates(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/bin:/usr/bin";
  std::vector<std::string> found;
  for (;;) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    found.push_back((folder.empty() ? std::string(".") : std::string(folder)) + "/" + program);
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return found;
}

// What the child needs, all of it ready before the fork.
struct ChildPlan {
  const SpawnRequest* request = nullptr;
  std::vector<const char*> programs;  // candidates(), tried in order
  std::vector<char*> argv;            // ends with nullptr
  char** envp = nullptr;
  const char* working_dir = nullptr;  // none: stay
  pid_t parent = -1;                  // the launcher, for the death-signal check
  int out = -1;                       // the write ends of the two pipes
  int err = -1;
  int report = -1;  // closed on exec; carries errno when the child fails before
};

[[noreturn]] void child_fails(int report) {
  const int code = errno;
  (void)!::write(report, &code, sizeof code);
  ::_exit(127);
}

// Every signal the launcher handles back to its default action, and none
// blocked: what the program sees, whatever the launcher's threads had set.
void reset_signals() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    // An ignored signal stays ignored, as an exec keeps it, but SIGPIPE.
    if (current.sa_handler != SIG_IGN || signal == SIGPIPE)
      (void)::sigaction(signal, &default_action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Between fork and exec: only calls that are safe in the copy of a process
// with many threads (no allocation, no lock).
[[noreturn]] void run_child(const ChildPlan& plan) {
  const SpawnRequest& request = *plan.request;
  // The pipes' ends above the standard streams first (a launcher started
  // without them may hold one there), so that no dup2 below lands on one.
  const int report = ::fcntl(plan.report, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (report < 0) ::_exit(127);
  const int out = ::fcntl(plan.out, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int err = ::fcntl(plan.err, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (out < 0 || err < 0) child_fails(report);
  if (request.new_session && ::setsid() < 0) child_fails(report);
  if (request.new_group && !request.new_session && ::setpgid(0, 0) != 0) child_fails(report);
  if (request.ends_with_parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fails(report);
    // The launcher may have ended before the signal was asked for.
    if (::getppid() != plan.parent) ::_exit(127);
  }
  if (request.null_input) {
    // Without close-on-exec: it may already be standard input, when the launcher had none.
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0) child_fails(report);
  }
  if (::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) child_fails(report);
  // Nothing of the launcher but the three standard streams reaches the
  // program, whoever opened a descriptor without close-on-exec (a library's
  // socket, a random device): all the others close at the exec, the report
  // pipe with them.
  if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) child_fails(report);
  if (plan.working_dir != nullptr && ::chdir(plan.working_dir) != 0) child_fails(report);
  reset_signals();
  int kept = ENOENT;
  for (const char* program : plan.programs) {
    ::execve(program, plan.argv.data(), plan.envp);
    // As execvp: a folder of PATH without the program, or one we may not
    // enter, passes to the next; a file we may not run is said once all failed.
    if (errno == EACCES)
      kept = EACCES;
    else if (errno != ENOENT && errno != ENOTDIR)
      child_fails(report);
  }
  errno = kept;
  child_fails(report);
}

// The child's report: none once its program runs, else why it could not.
std::optional<int> start_failure(const fs::Fd& report) {
  int code = 0;
  for (;;) {
    const ssize_t count = ::read(report.get(), &code, sizeof code);
    if (count == static_cast<ssize_t>(sizeof code)) return code;
    if (count < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

pid_t fork_with_signals_blocked(const ChildPlan& plan) {
  // No handler of the launcher runs in the child before it has reset them.
  sigset_t all;
  sigfillset(&all);
  sigset_t before;
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = ::fork();
  if (pid == 0) run_child(plan);
  const int code = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = code;
  return pid;
}

}  // namespace

std::expected<Spawned, Error> spawn_piped(const SpawnRequest& request) {
  if (request.argv.empty() || request.argv.front().empty()) return failure(ENOENT);
  const std::vector<std::string> programs = candidates(program_path(request));
  auto out = make_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = make_pipe();
  if (!err) return std::unexpected(err.error());
  auto report = make_pipe();
  if (!report) return std::unexpected(report.error());

  ChildPlan plan;
  plan.request = &request;
  for (const std::string& program : programs) plan.programs.push_back(program.c_str());
  for (const std::string& arg : request.argv) plan.argv.push_back(const_cast<char*>(arg.c_str()));
  plan.argv.push_back(nullptr);
  plan.envp = environ;
  plan.working_dir = request.working_dir ? request.working_dir->c_str() : nullptr;
  plan.parent = ::getpid();
  plan.out = out->second.get();
  plan.err = err->second.get();
  plan.report = report->second.get();

  const pid_t pid = fork_with_signals_blocked(plan);
  if (pid < 0) return failure(errno);
  report->second.reset();  // so the read below ends at the child's exec
  if (const auto code = start_failure(report->first)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return failure(*code);
  }

  Spawned spawned;
  spawned.pid = pid;
  spawned.out = std::move(out->first);
  spawned.err = std::move(err->first);
  return spawned;  // the write ends close here, so EOF arrives when the child closes its copies
}

}  // namespace velmora::process::detail
