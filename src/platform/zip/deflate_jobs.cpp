#include "platform/zip/deflate_jobs.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/fs/scratch_file.h"
#include "platform/fs/whole_io.h"

namespace velmora::zip {

namespace {

constexpr std::size_t piece_size = 256 * 1024;
// Deflated data an entry keeps in memory before the rest goes to its work file.
constexpr std::size_t head_limit = 2 * 1024 * 1024;
// How far the workers run ahead of the writer: the deflated bytes waiting in
// memory and in work files. An entry being deflated adds at most its own.
constexpr std::size_t held_limit = 24 * 1024 * 1024;
constexpr std::uint64_t spilled_limit = 256 * 1024 * 1024;
// An entry expected this large is deflated early, out of the writer's order,
// by at most half the threads, straight into its work file (it takes no
// memory while it waits): a folder's large files then never deflate alone at
// the end while the other threads have nothing left.
constexpr std::uint64_t early_size = 8 * 1024 * 1024;
constexpr std::size_t none = static_cast<std::size_t>(-1);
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
  Deflater(const Settings& settings, const std::atomic<bool>& stop, const std::atomic<std::size_t>& failed_at)
      : work_folder_(settings.work_folder),
        stop_(stop),
        failed_at_(failed_at),
        in_(piece_size),
        out_(piece_size) {
    const int level = settings.level == 0 ? libzip_default_level : settings.level;
    ready_ = deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, libzip_memory_level, Z_DEFAULT_STRATEGY) ==
             Z_OK;
  }
  ~Deflater() {
    if (ready_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Entry `index`, its first `head` deflated bytes kept in memory; it stops
  // early once an entry before it has failed.
  std::expected<Deflated, DeflateFailure> run(const DeflateInput& input, std::size_t index,
                                              std::size_t head) {
    if (!ready_ || deflateReset(&stream_) != Z_OK) return failed(std::errc::not_enough_memory);
    index_ = index;
    head_ = head;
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
    reserve_head(static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0)), out);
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
    reserve_head(bytes.size(), out);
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
    if (stop_.load(std::memory_order_relaxed) || failed_at_.load(std::memory_order_relaxed) < index_)
      return failed(std::errc::operation_canceled);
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

  // The head's room at once, for the deflated size of `size` bytes at most.
  void reserve_head(std::uint64_t size, Deflated& out) {
    out.head.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(head_, deflateBound(&stream_, size))));
  }

  // Appends deflated bytes: to the head while it has room, then to the work file.
  std::expected<void, DeflateFailure> keep(std::string_view packed, Deflated& out) {
    out.packed += packed.size();
    const std::size_t into_head = std::min(packed.size(), head_ - out.head.size());
    out.head.append(packed.substr(0, into_head));
    packed.remove_prefix(into_head);
    if (packed.empty()) return {};
    if (!out.rest) {
      auto file = fs::open_unnamed_file(work_folder_);
      if (!file) return failed(file.error(), false);
      out.rest = std::move(*file);
    }
    if (auto written = fs::write_all(out.rest.get(), packed); !written) return failed(written.error(), false);
    return {};
  }

  std::filesystem::path work_folder_;
  const std::atomic<bool>& stop_;
  const std::atomic<std::size_t>& failed_at_;
  std::size_t index_ = 0;
  std::size_t head_ = head_limit;
  z_stream stream_{};
  bool ready_ = false;
  std::vector<char> in_;
  std::vector<char> out_;
};

DeflateJobs::DeflateJobs(std::vector<DeflateInput*> inputs, Settings settings)
    : inputs_(std::move(inputs)),
      settings_(std::move(settings)),
      done_(inputs_.size()),
      taken_(inputs_.size()),
      early_of_(inputs_.size()),
      failed_at_(none) {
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

std::optional<DeflateJobs::Take> DeflateJobs::pick() {
  if (all_taken()) return std::nullopt;
  const std::size_t end = std::min(inputs_.size(), failed_at_.load());
  // The writer's own entry is always taken, so the writer never waits on the bounds.
  if (next_take_ == next_write_) return take(next_take_, false);
  if (early_ < std::max(1u, settings_.threads / 2)) {
    while (next_early_ < end &&
           (taken_[next_early_] || inputs_[next_early_]->produce || inputs_[next_early_]->size < early_size))
      ++next_early_;
    if (next_early_ < end && spilled_ + early_expected_ + inputs_[next_early_]->size <= spilled_limit)
      return take(next_early_, true);
  }
  if (held_ < held_limit && spilled_ < spilled_limit) return take(next_take_, false);
  return std::nullopt;
}

DeflateJobs::Take DeflateJobs::take(std::size_t index, bool early) {
  taken_[index] = true;
  early_of_[index] = early;
  if (early) {
    ++early_;
    early_expected_ += inputs_[index]->size;
  }
  return {index, early ? 0 : head_limit};
}

bool DeflateJobs::all_taken() {
  // Only the entries before the first failure are still worth deflating;
  // produced entries are made by the writer when it gets there.
  const std::size_t end = std::min(inputs_.size(), failed_at_.load());
  while (next_take_ < end && (taken_[next_take_] || inputs_[next_take_]->produce)) ++next_take_;
  return next_take_ >= end;
}

// An entry taken early frees its thread's turn as soon as it is deflated,
// not once written: the next large entry then starts beside the others
// rather than alone at the end, when the writer reaches the first one. Its
// work file stays counted in `spilled_` until it is written.
void DeflateJobs::end_early(std::size_t index) {
  if (!early_of_[index]) return;
  early_expected_ -= inputs_[index]->size;
  --early_;
}

void DeflateJobs::keep(std::size_t index, Deflated deflated) {
  end_early(index);
  held_ += deflated.head.capacity();
  spilled_ += deflated.packed - deflated.head.size();
  done_[index] = std::move(deflated);
  changed_.notify_all();
}

void DeflateJobs::fail(std::size_t index, const DeflateFailure& failure) {
  end_early(index);
  // A run stopped for an earlier failure, or for the end, is no failure of its own.
  if (stop_ || index > failed_at_) return;
  failed_at_ = index;
  failure_ = failure;
  changed_.notify_all();
}

void DeflateJobs::work() {
  Deflater deflater(settings_, stop_, failed_at_);
  std::unique_lock lock(mutex_);
  while (true) {
    std::optional<Take> job;
    changed_.wait(lock, [&] { return stop_ || all_taken() || (job = pick()); });
    if (stop_ || !job) return;
    lock.unlock();
    auto result = deflater.run(*inputs_[job->index], job->index, job->head);
    lock.lock();
    if (result)
      keep(job->index, std::move(*result));
    else
      fail(job->index, result.error());
  }
}

std::expected<Deflated*, DeflateFailure> DeflateJobs::wait(std::size_t index) {
  std::unique_lock lock(mutex_);
  DeflateInput& input = *inputs_[index];
  if (input.produce && !done_[index]) {
    // Every entry before this one is written: nothing before it failed.
    lock.unlock();
    input.bytes = input.produce();
    input.added = std::time(nullptr);
    if (!own_) own_ = std::make_unique<Deflater>(settings_, stop_, failed_at_);
    auto result = own_->run(input, index, head_limit);
    lock.lock();
    if (!result) return std::unexpected(result.error());
    keep(index, std::move(*result));
  }
  changed_.wait(lock, [&] { return failed_at_ <= index || done_[index]; });
  if (!done_[index]) return std::unexpected(*failure_);
  return &*done_[index];
}

void DeflateJobs::release(std::size_t index) {
  {
    std::lock_guard lock(mutex_);
    if (done_[index]) {
      held_ -= done_[index]->head.capacity();
      spilled_ -= done_[index]->packed - done_[index]->head.size();
    }
    done_[index].reset();
    next_write_ = index + 1;
  }
  changed_.notify_all();
}

}  // namespace velmora::zip
