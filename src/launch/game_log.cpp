#include "launch/game_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/fs/whole_io.h"

namespace velmora::launch {

namespace {

// Until the end of the stream; after a write error the rest is dropped.
void copy_stream(const fs::Fd& stream, fs::Fd& log) {
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t count = ::read(stream.get(), buffer, sizeof buffer);
    if (count == 0) return;
    if (count < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (log && !fs::write_all(log.get(), std::string_view(buffer, static_cast<std::size_t>(count))))
      log.reset();
  }
}

}  // namespace

namespace {

// O_NONBLOCK: a named pipe at the log's name fails at once instead of waiting
// for a reader; it means nothing for a plain file.
constexpr int log_flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// A plain file with no other name: emptied and kept, owner-only from now on.
bool reuse(const fs::Fd& log) {
  struct stat info {};
  if (::fstat(log.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) return false;
  return ::ftruncate(log.get(), 0) == 0 && ::fchmod(log.get(), 0600) == 0;
}

}  // namespace

// The game prints its argv and a real one may print session data: the log is
// the player's alone (0600, also when an older run left it wider). Whatever
// else stands at its name (a symbolic link, a second name of another file, a
// named pipe) is removed and replaced by a new file, never written through.
fs::Fd open_log(const std::filesystem::path& path) {
  fs::Fd log(::open(path.c_str(), log_flags, 0600));
  if (!log || !reuse(log)) {
    log.reset();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return log;
    log = fs::Fd(::open(path.c_str(), log_flags | O_EXCL, 0600));
  }
  if (log) ::fcntl(log.get(), F_SETFL, ::fcntl(log.get(), F_GETFL) & ~O_NONBLOCK);
  return log;
}

LogCopies::LogCopies() : state_(std::make_shared<State>()) {}

void LogCopies::start(fs::Fd stream, fs::Fd log) {
  {
    std::lock_guard guard(state_->mutex);
    ++state_->running;
  }
  std::thread([state = state_, stream = std::move(stream), log = std::move(log)]() mutable {
    copy_stream(stream, log);
    log.reset();
    stream.reset();
    {
      std::lock_guard guard(state->mutex);
      --state->running;
    }
    state->changed.notify_all();
  }).detach();
}

bool LogCopies::wait_finished(std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return state_->running == 0; });
}

}  // namespace velmora::launch
