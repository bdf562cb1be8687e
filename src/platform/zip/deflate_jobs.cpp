#include "platform/zip/deflate_jobs.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/fs/scratch_file.h"

namespace velmora::zip {

namespace {

constexpr std::size_t piece_size = 256 * 1024;
// Deflated data an entry keeps in memory before the rest goes to its work file.
constexpr std::size_t head_limit = 2 * 1024 * 1024;
// How far the workers run ahead of the writer, in entries and in memory.
constexpr std::size_t ahead_limit = 64;
constexpr std::size_t held_limit = 24 * 1024 * 1024;
// libzip deflates with zlib's largest memory level, and at level 9 when none
// is asked for; the same gives its bytes.
constexpr int libzip_memory_level = 9;
constexpr int libzip_default_level = Z_BEST_COMPRESSION;

std::unexpected<DeflateFailure> failed(std::error_code error, bool source) {
  return std::unexpected(DeflateFailure{error, source});
}

std::unexpected<DeflateFailure> failed(std::errc error) { return failed(std::make_error_code(error), false); }

}  // namespace

class DeflateJobs::Deflater {
 public:
  Deflater(const Settings& settings, const std::atomic<bool>& stop)
      : work_folder_(settings.work_folder), stop_(stop), in_(piece_size), out_(piece_size) {
    const int level = settings.level == 0 ? libzip_default_level : settings.level;
    ready_ = deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, libzip_memory_level, Z_DEFAULT_STRATEGY) ==
             Z_OK;
  }
  ~Deflater() {
    if (ready_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  std::expected<Deflated, DeflateFailure> run(const DeflateInput& input) {
    if (!ready_ || deflateReset(&stream_) != Z_OK) return failed(std::errc::not_enough_memory);
    Deflated out;
    auto done = input.open ? from_file(input, out) : from_bytes(input, out);
    if (!done) return std::unexpected(done.error());
    return out;
  }

 private:
  std::expected<void, DeflateFailure> from_file(const DeflateInput& input, Deflated& out) {
    auto file = input.open();
    if (!file) return failed(file.error(), true);
    struct stat info {};
    if (::fstat(file->get(), &info) != 0) return failed(fs::last_error(), true);
    out.mtime = info.st_mtim.tv_sec;
    while (true) {
      const ssize_t count = ::read(file->get(), in_.data(), in_.size());
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return failed(fs::last_error(), true);
      const std::string_view piece(in_.data(), static_cast<std::size_t>(count));
      if (input.tap && !piece.empty()) input.tap(piece);
      if (auto fed = feed(piece, count == 0, out); !fed) return fed;
      if (count == 0) return {};
    }
  }

  std::expected<void, DeflateFailure> from_bytes(const DeflateInput& input, Deflated& out) {
    out.mtime = input.added;
    const std::string_view bytes = input.bytes;
    std::size_t at = 0;
    do {
      const std::string_view piece = bytes.substr(at, piece_size);
      at += piece.size();
      if (auto fed = feed(piece, at == bytes.size(), out); !fed) return fed;
    } while (at < bytes.size());
    return {};
  }

  // Deflates `piece`, the last one when `last`, into `out`.
  std::expected<void, DeflateFailure> feed(std::string_view piece, bool last, Deflated& out) {
    if (stop_.load(std::memory_order_relaxed)) return failed(std::errc::operation_canceled);
    out.size += piece.size();
    out.crc = static_cast<std::uint32_t>(
        crc32_z(out.crc, reinterpret_cast<const Bytef*>(piece.data()), piece.size()));
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream_.avail_in = static_cast<uInt>(piece.size());
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(out_.data());
      stream_.avail_out = static_cast<uInt>(out_.size());
      if (deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH) == Z_STREAM_ERROR)
        return failed(std::errc::invalid_argument);
      if (auto kept = keep(std::string_view(out_.data(), out_.size() - stream_.avail_out), out); !kept)
        return kept;
    } while (stream_.avail_out == 0);
    return {};
  }

  // Appends deflated bytes: to the head while it has room, then to the work file.
  std::expected<void, DeflateFailure> keep(std::string_view packed, Deflated& out) {
    out.packed += packed.size();
    const std::size_t into_head = std::min(packed.size(), head_limit - out.head.size());
    out.head.append(packed.substr(0, into_head));
    packed.remove_prefix(into_head);
    if (packed.empty()) return {};
    if (!out.rest) {
      auto file = fs::open_unnamed_file(work_folder_);
      if (!file) return failed(file.error(), false);
      out.rest = std::move(*file);
    }
    while (!packed.empty()) {
      const ssize_t count = ::write(out.rest.get(), packed.data(), packed.size());
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return failed(fs::last_error(), false);
      packed.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
  }

  std::filesystem::path work_folder_;
  const std::atomic<bool>& stop_;
  z_stream stream_{};
  bool ready_ = false;
  std::vector<char> in_;
  std::vector<char> out_;
};

DeflateJobs::DeflateJobs(std::vector<DeflateInput*> inputs, Settings settings)
    : inputs_(std::move(inputs)), settings_(std::move(settings)), done_(inputs_.size()) {
  for (unsigned i = 0; i < std::max(1u, settings_.threads); ++i) workers_.emplace_back([this] { work(); });
}

DeflateJobs::~DeflateJobs() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool DeflateJobs::may_take(std::size_t index) const {
  // The writer's own entry is always taken, so the writer never waits on the bounds.
  return index == next_write_ || (index < next_write_ + ahead_limit && held_ < held_limit);
}

void DeflateJobs::work() {
  Deflater deflater(settings_, stop_);
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(
        lock, [this] { return stop_ || failure_ || next_take_ >= inputs_.size() || may_take(next_take_); });
    if (stop_ || failure_ || next_take_ >= inputs_.size()) return;
    const std::size_t index = next_take_++;
    if (inputs_[index]->produce) continue;  // made by the writer when it gets there
    lock.unlock();
    auto result = deflater.run(*inputs_[index]);
    lock.lock();
    if (!result) {
      if (!stop_ && !failure_) failure_ = result.error();
      changed_.notify_all();
      return;
    }
    held_ += result->head.size();
    done_[index] = std::move(*result);
    changed_.notify_all();
  }
}

std::expected<Deflated*, DeflateFailure> DeflateJobs::wait(std::size_t index) {
  std::unique_lock lock(mutex_);
  DeflateInput& input = *inputs_[index];
  if (input.produce && !done_[index] && !failure_) {
    lock.unlock();
    input.bytes = input.produce();
    input.added = std::time(nullptr);
    if (!own_) own_ = std::make_unique<Deflater>(settings_, stop_);
    auto result = own_->run(input);
    lock.lock();
    if (!result) return std::unexpected(result.error());
    held_ += result->head.size();
    done_[index] = std::move(*result);
  }
  changed_.wait(lock, [&] { return failure_ || done_[index]; });
  if (failure_) return std::unexpected(*failure_);
  return &*done_[index];
}

void DeflateJobs::release(std::size_t index) {
  {
    std::lock_guard lock(mutex_);
    if (done_[index]) held_ -= done_[index]->head.size();
    done_[index].reset();
    next_write_ = index + 1;
  }
  changed_.notify_all();
}

}  // namespace velmora::zip
