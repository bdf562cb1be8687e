#include "platform/http/file_writers.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/crypto/digest.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/http/curl_transfer.h"

namespace velmora::http::detail {

DownloadError network_error(std::string cause) {
  return DownloadError{DownloadError::Side::network, std::move(cause)};
}
DownloadError disk_error(const std::error_code& error) {
  return DownloadError{DownloadError::Side::disk, fs::disk_error_text(error)};
}

namespace {

// The temporary file of one download and the digest of what was written to
// it. Used by one worker at a time.
class FileOutput {
 public:
  explicit FileOutput(const FileDownload& job) : job_(job) {
    if (job.digest) hasher_.emplace(job.digest->algorithm);
  }
  ~FileOutput() { discard(); }
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  // False once a write failed (the first failure is kept).
  bool write(std::string_view piece) {
    if (!open()) return false;
    if (auto written = file_->write(piece); !written) {
      error_ = written.error();
      return false;
    }
    if (hasher_) hasher_->update(piece);
    written_ += piece.size();
    return true;
  }

  const std::optional<std::error_code>& error() const { return error_; }

  // Checks the digest and the size, and puts the file in place.
  DownloadResult commit() {
    if (!open()) return std::unexpected(disk_error(*error_));
    if (job_.digest) {
      std::string received = hasher_->finish_hex();
      if (!accepted(received))
        return std::unexpected(
            network_error(digest_mismatch_text(job_.digest->algorithm, job_.url, expected_text(), received)));
    }
    // A matching digest vouches for the content; without one, a short body is a cut one.
    if (job_.size && !job_.digest && written_ != *job_.size)
      return std::unexpected(network_error(size_mismatch_text(job_.url, *job_.size, written_)));
    if (auto committed = file_->commit(); !committed) {
      error_ = committed.error();
      return std::unexpected(disk_error(*error_));
    }
    return {};
  }

  void discard() { file_.reset(); }

 private:
  bool accepted(std::string_view received) const {
    if (crypto::same_hex(received, job_.digest->hex)) return true;
    return std::ranges::any_of(job_.also_accepted,
                               [&](const std::string& hex) { return crypto::same_hex(received, hex); });
  }
  // Every digest the body could have had: "X", or "X ou Y ou Z".
  std::string expected_text() const {
    std::string text = job_.digest->hex;
    for (const std::string& hex : job_.also_accepted) text += " ou " + hex;
    return text;
  }

  bool open() {
    if (file_) return true;
    if (error_) return false;
    auto created = fs::AtomicFile::create(job_.target, {0666, fs::Sync::none});
    if (!created) {
      error_ = created.error();
      return false;
    }
    file_.emplace(std::move(*created));
    return true;
  }

  const FileDownload& job_;
  std::optional<crypto::Hasher> hasher_;  // none: no digest to check
  std::optional<fs::AtomicFile> file_;    // opened at the first piece
  std::uint64_t written_ = 0;
  std::optional<std::error_code> error_;
};

}  // namespace

struct FileState {
  FileState(FileDownload chosen, std::promise<DownloadResult> promise)
      : job(std::move(chosen)), done(std::move(promise)), output(job) {}

  const FileDownload job;
  std::promise<DownloadResult> done;
  std::atomic<bool> broken{false};     // a write failed: the transfer may stop
  std::atomic<bool> abandoned{false};  // the transfer failed: pieces still queued are not written
  // Under the writers' lock.
  std::vector<Piece> pieces;
  std::optional<TransferEnd> end;
  bool scheduled = false;   // in the ready queue or held by a worker
  std::size_t held = 0;     // capacity of the file's pieces taken and not released
  std::size_t filling = 0;  // of which the piece being filled
  bool waiting = false;     // paused for room
  bool on_bound = false;    // with room in its share, waiting on the whole bound
  std::size_t wanted = 0;   // the room it was paused for
  // Touched by the transfer thread only.
  std::vector<Piece> gathered;  // full pieces for the next send()
  bool in_outbox = false;
  // Touched by the worker holding the file only.
  FileOutput output;

  DownloadResult settle(const TransferEnd& how) {
    if (how.refused) return std::unexpected(*how.refused);
    if (output.error()) return std::unexpected(disk_error(*output.error()));
    if (how.failed) return std::unexpected(*how.failed);
    return output.commit();
  }
};

DownloadBody::DownloadBody(FileWriters& writers, std::shared_ptr<FileState> state)
    : writers_(writers), state_(std::move(state)) {}

DownloadBody::~DownloadBody() {
  if (!ended_) end(TransferEnd{std::nullopt, network_error(std::string(cancelled_text))});
}

// A small file takes no more than its own size, and so holds no more of the
// bound than it needs.
std::size_t DownloadBody::next_capacity() const {
  const FileDownload& job = state_->job;
  const std::uint64_t bound = body_bound(job.size, job.max_size);
  const bool first = filling_.capacity() == 0;
  const bool small = first && job.size && bound > 0 && bound < FileWriters::piece_size;
  return small ? static_cast<std::size_t>(bound) : FileWriters::piece_size;
}

std::size_t DownloadBody::room_needed(std::size_t bytes, std::size_t capacity) const {
  const std::size_t room = filling_.capacity() - filling_.size();
  if (bytes <= room) return 0;
  return (bytes - room + capacity - 1) / capacity * capacity;
}

Intake DownloadBody::accept(std::string_view chunk, long status) {
  if (status < 200 || status > 299) return Intake::stopped;
  const FileDownload& job = state_->job;
  if (received_ + chunk.size() > body_bound(job.size, job.max_size)) {
    received_ += chunk.size();
    return Intake::stopped;
  }
  if (state_->broken.load(std::memory_order_relaxed)) return Intake::stopped;
  const std::size_t capacity = next_capacity();
  if (const std::size_t needed = room_needed(chunk.size(), capacity);
      needed > 0 && !writers_.reserve(*state_, needed, capacity))
    return Intake::paused;
  received_ += chunk.size();
  // A full piece goes over once more bytes come, so that the last one goes
  // with the end: a writer then takes a small file once.
  while (!chunk.empty()) {
    if (filling_.full()) {
      Piece full = std::exchange(
          filling_, capacity < FileWriters::piece_size ? Piece(capacity) : writers_.pieces_.take());
      if (!full.empty()) writers_.gather(state_, std::move(full));
    }
    chunk.remove_prefix(filling_.fill(chunk));
  }
  return Intake::taken;
}

bool DownloadBody::resume() { return writers_.resume(*state_); }

std::optional<std::string> DownloadBody::size_error() const {
  const FileDownload& job = state_->job;
  if (received_ <= body_bound(job.size, job.max_size)) return std::nullopt;
  return past_bound_text(job.url, job.size, job.max_size, received_);
}

void DownloadBody::end(TransferEnd how) {
  ended_ = true;
  if (how.refused || how.failed) {
    state_->abandoned = true;
    filling_.clear();  // given back unwritten
  }
  writers_.hand_over(state_, std::move(filling_), std::move(how));
}

// The free list holds as many pieces as the bound of unwritten bytes does:
// more would be memory that no moment of the downloads can use.
FileWriters::FileWriters(std::size_t threads, WriterBounds bounds, std::function<void()> room,
                         BeforeWrite before_write)
    : bounds_(bounds),
      room_(std::move(room)),
      before_write_(std::move(before_write)),
      pieces_(piece_size, std::max<std::size_t>(1, bounds.total / piece_size)) {
  for (std::size_t i = 0; i < std::max<std::size_t>(1, threads); ++i) {
    threads_.emplace_back([this] { run(); });
    pthread_setname_np(threads_.back().native_handle(), "velmora-write");
  }
}

FileWriters::~FileWriters() {
  {
    std::lock_guard guard(mutex_);
    closing_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::unique_ptr<DownloadBody> FileWriters::open(FileDownload job, std::promise<DownloadResult> done) {
  return std::make_unique<DownloadBody>(*this, std::make_shared<FileState>(std::move(job), std::move(done)));
}

bool FileWriters::own_room(const FileState& file, std::size_t bytes) const {
  return file.held + bytes <= bounds_.per_file || file.held == file.filling;
}

bool FileWriters::bound_room(std::size_t bytes) const {
  return held_ + bytes <= bounds_.total || held_ == filling_;
}

// Half the share: a resumed transfer then runs for a while before it pauses
// again, rather than for one piece per wake-up.
std::size_t FileWriters::wanted(const FileState& file) const {
  return std::max(file.wanted, bounds_.per_file / 2);
}

bool FileWriters::reserve(FileState& file, std::size_t bytes, std::size_t filling) {
  std::lock_guard guard(mutex_);
  if (own_room(file, bytes) && bound_room(bytes)) {
    file.held += bytes;
    held_ += bytes;
    // The piece being filled and every new one but the last go over at the next send().
    filling_ = filling_ - file.filling + filling;
    file.filling = filling;
    return true;
  }
  if (!file.waiting) {
    file.waiting = true;
    ++waiting_;
  }
  file.wanted = bytes;
  if (!file.on_bound && own_room(file, wanted(file))) {
    file.on_bound = true;
    ++on_bound_;
  }
  return false;
}

bool FileWriters::resume(FileState& file) {
  std::lock_guard guard(mutex_);
  if (!file.waiting) return true;
  const std::size_t bytes = wanted(file);
  if (!own_room(file, bytes) || !bound_room(bytes)) return false;
  stop_waiting(file);
  return true;
}

void FileWriters::stop_waiting(FileState& file) {
  if (!file.waiting) return;
  file.waiting = false;
  --waiting_;
  if (file.on_bound) --on_bound_;
  file.on_bound = false;
}

void FileWriters::gather(const std::shared_ptr<FileState>& file, Piece piece) {
  file->gathered.push_back(std::move(piece));
  if (file->in_outbox) return;
  file->in_outbox = true;
  outbox_.push_back(file);
}

void FileWriters::send() {
  if (outbox_.empty()) return;
  bool wake = false;
  {
    std::lock_guard guard(mutex_);
    for (const std::shared_ptr<FileState>& file : outbox_) queue_gathered(file);
    wake = should_wake();
  }
  outbox_.clear();
  if (wake) work_.notify_one();
}

void FileWriters::hand_over(const std::shared_ptr<FileState>& file, Piece last, TransferEnd end) {
  const std::size_t unused = last.empty() ? last.capacity() : 0;
  if (unused > 0) pieces_.give_back(std::move(last));
  bool wake = false;
  {
    std::lock_guard guard(mutex_);
    queue_gathered(file);
    stop_waiting(*file);
    filling_ -= file->filling;
    file->filling = 0;
    held_ -= unused;
    file->held -= unused;
    if (!last.empty()) file->pieces.push_back(std::move(last));
    file->end = std::move(end);
    schedule(file);
    wake = should_wake();
  }
  if (wake) work_.notify_one();
}

void FileWriters::queue_gathered(const std::shared_ptr<FileState>& file) {
  file->in_outbox = false;
  if (file->gathered.empty()) return;
  for (Piece& piece : file->gathered) file->pieces.push_back(std::move(piece));
  file->gathered.clear();
  schedule(file);
}

void FileWriters::schedule(const std::shared_ptr<FileState>& file) {
  if (file->scheduled) return;
  file->scheduled = true;
  ready_.push_back(file);
}

// One worker is woken at a time; the one woken wakes the next when more
// files are ready, so the transfer thread never wakes more than one.
bool FileWriters::should_wake() {
  if (ready_.empty() || idle_ == 0 || waking_) return false;
  waking_ = true;
  return true;
}

// The piece is on the free list before the transfer thread hears of the room
// it leaves, so that the next piece it takes is this one.
void FileWriters::release(FileState& file, Piece piece) {
  const std::size_t capacity = piece.capacity();
  pieces_.give_back(std::move(piece));
  bool room = false;
  {
    std::lock_guard guard(mutex_);
    held_ -= capacity;
    file.held -= capacity;
    room = room_for_waiting(file);
  }
  if (room) signal_room();
}

bool FileWriters::room_for_waiting(FileState& file) {
  if (waiting_ == 0) return false;
  if (file.waiting && !file.on_bound && own_room(file, wanted(file))) {
    file.on_bound = true;
    ++on_bound_;
  }
  if (file.waiting && file.on_bound && bound_room(wanted(file))) return true;
  return on_bound_ > 0 && bound_room(bounds_.per_file / 2);
}

void FileWriters::signal_room() {
  if (room_ && !room_told_.exchange(true)) room_();
}

// A worker: takes a ready file with everything queued for it, writes it, and
// either settles the file or gives it back for its later pieces.
void FileWriters::run() {
  std::vector<Piece> pieces;  // kept across files, with its capacity
  std::unique_lock lock(mutex_);
  for (;;) {
    while (ready_.empty() && !closing_) {
      ++idle_;
      work_.wait(lock);
      --idle_;
      waking_ = false;
    }
    if (ready_.empty()) return;
    std::shared_ptr<FileState> file = std::move(ready_.front());
    ready_.pop_front();
    pieces.swap(file->pieces);
    std::optional<TransferEnd> end = std::exchange(file->end, std::nullopt);
    const bool wake = should_wake();
    lock.unlock();
    if (wake) work_.notify_one();
    for (Piece& piece : pieces) {
      if (!file->abandoned) {
        if (before_write_) before_write_(file->job);
        if (!file->output.write(piece.bytes())) file->broken = true;
      }
      release(*file, std::move(piece));
    }
    pieces.clear();
    if (end) {
      DownloadResult result = file->settle(*end);
      file->output.discard();  // its temporary file is gone before anyone hears the outcome
      file->done.set_value(std::move(result));
      lock.lock();
      continue;
    }
    lock.lock();
    if (file->pieces.empty() && !file->end)
      file->scheduled = false;
    else
      ready_.push_back(std::move(file));
  }
}

}  // namespace velmora::http::detail
