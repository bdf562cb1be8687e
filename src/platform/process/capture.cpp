#include "platform/process/capture.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/fs/fd.h"
#include "platform/process/kept_output.h"
#include "platform/process/spawn.h"

namespace velmora::process {

namespace {

using Clock = std::chrono::steady_clock;

Error last_error() { return Error{fs::last_error()}; }

// A descriptor that becomes readable when the process ends; none on kernels
// without pidfd (then the end is awaited after both streams closed).
fs::Fd open_pidfd(pid_t pid) { return fs::Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))); }

// Keeps what is available; closes the descriptor at end of stream or on error.
void drain(fs::Fd& fd, detail::KeptOutput& into) {
  char buffer[16 * 1024];
  const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
  if (count > 0) {
    into.append(std::string_view(buffer, static_cast<std::size_t>(count)));
  } else if (count == 0 || errno != EINTR) {
    fd.reset();
  }
}

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Non-blocking reap: true once the child's status is in `status`.
bool try_reap(pid_t pid, int& status) {
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

// Kills the child's whole group (helpers it started included) and reaps the
// child unless that already happened.
void kill_group(pid_t pid, bool reaped) {
  ::kill(-pid, SIGKILL);
  if (reaped) return;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::expected<Captured, CaptureError> run_capture(const std::vector<std::string>& argv,
                                                  std::chrono::milliseconds time_limit) {
  // The caller's thread waits for the child below: the child ends with it.
  const detail::SpawnRequest request{
      .argv = argv, .null_input = true, .new_group = true, .ends_with_parent = true};
  auto spawned = detail::spawn_piped(request);
  if (!spawned) return std::unexpected(CaptureError{CaptureError::Kind::start_failed, spawned.error()});

  const pid_t pid = spawned->pid;
  const Clock::time_point deadline = Clock::now() + time_limit;
  fs::Fd pidfd = open_pidfd(pid);
  detail::KeptOutput out(kept_stream_bytes);
  detail::KeptOutput err(kept_stream_bytes);
  int status = 0;
  bool reaped = false;

  while (spawned->out || spawned->err || !reaped) {
    pollfd fds[3];
    nfds_t count = 0;
    const auto watch = [&](const fs::Fd& fd) {
      if (fd) fds[count++] = pollfd{fd.get(), POLLIN, 0};
    };
    watch(spawned->out);
    watch(spawned->err);
    if (!reaped && pidfd) watch(pidfd);
    if (count == 0) {
      // Streams closed and no pidfd: the child has closed its output, so its
      // end is near; wait for it without a busy loop.
      while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
          return std::unexpected(CaptureError{CaptureError::Kind::wait_failed, last_error()});
      }
      reaped = true;
      break;
    }
    const int ready = ::poll(fds, count, remaining_ms(deadline));
    if (ready < 0 && errno != EINTR) {
      const Error cause = last_error();
      kill_group(pid, reaped);
      return std::unexpected(CaptureError{CaptureError::Kind::wait_failed, cause});
    }
    if (ready == 0 && Clock::now() >= deadline) {
      kill_group(pid, reaped);
      return std::unexpected(CaptureError{CaptureError::Kind::timed_out, {}});
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (spawned->out && fds[i].fd == spawned->out.get()) drain(spawned->out, out);
      if (spawned->err && fds[i].fd == spawned->err.get()) drain(spawned->err, err);
      if (!reaped && pidfd && fds[i].fd == pidfd.get()) reaped = try_reap(pid, status);
    }
  }
  return Captured{ExitStatus::from_wait_status(status), std::move(out).text(), std::move(err).text()};
}

}  // namespace velmora::process
