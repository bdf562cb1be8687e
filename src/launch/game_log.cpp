#include "launch/game_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace velmora::launch {

namespace {

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t count = ::write(fd, data, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

// Until the end of the stream; after a write error the rest is dropped.
void copy_stream(const process::Fd& stream, process::Fd& log) {
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t count = ::read(stream.get(), buffer, sizeof buffer);
    if (count == 0) return;
    if (count < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (log && !write_all(log.get(), buffer, static_cast<std::size_t>(count))) log.reset();
  }
}

}  // namespace

process::Fd open_log(const std::filesystem::path& path) {
  return process::Fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
}

LogCopies::LogCopies() : state_(std::make_shared<State>()) {}

void LogCopies::start(process::Fd stream, process::Fd log) {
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
