#include "platform/process/child.h"

#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/process/spawn.h"

namespace velmora::process {

struct Child::Shared {
  std::mutex mutex;
  std::condition_variable ended;
  std::optional<ExitStatus> status;
};

namespace {

// Blocks until the child ends and publishes how. Runs on a detached thread
// that keeps the shared record alive on its own.
void reap(pid_t pid, const std::shared_ptr<Child::Shared>& shared) {
  int status = 0;
  pid_t got = -1;
  do {
    got = ::waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got != pid) return;  // not ours to wait for any more: nothing to publish
  {
    std::lock_guard guard(shared->mutex);
    shared->status = ExitStatus::from_wait_status(status);
  }
  shared->ended.notify_all();
}

}  // namespace

Child::Child(pid_t pid, fs::Fd out, fs::Fd err, std::shared_ptr<Shared> shared)
    : pid_(pid), out_(std::move(out)), err_(std::move(err)), shared_(std::move(shared)) {}

std::optional<ExitStatus> Child::wait_for(std::chrono::milliseconds limit) const {
  std::unique_lock lock(shared_->mutex);
  shared_->ended.wait_for(lock, limit, [&] { return shared_->status.has_value(); });
  return shared_->status;
}

std::expected<Child, Error> start(const std::vector<std::string>& argv, const StartOptions& options) {
  const detail::SpawnRequest request{.argv = argv, .working_dir = options.working_dir, .new_session = true};
  auto spawned = detail::spawn_piped(request);
  if (!spawned) return std::unexpected(spawned.error());
  auto shared = std::make_shared<Child::Shared>();
  const pid_t pid = spawned->pid;
  std::thread(reap, pid, shared).detach();
  return Child(pid, std::move(spawned->out), std::move(spawned->err), std::move(shared));
}

}  // namespace velmora::process
