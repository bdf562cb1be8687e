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
  bool scheduled = false;  // in the ready queue or held by a worker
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

bool DownloadBody::accept(std::string_view chunk, long status) {
  if (status < 200 || status > 299) return false;
  received_ += chunk.size();
  const FileDownload& job = state_->job;
  if (received_ > body_bound(job.size, job.max_size)) return false;
  if (state_->broken.load(std::memory_order_relaxed)) return false;
  // A full piece goes over once more bytes come, so that the last one goes
  // with the end: a writer then takes a small file once.
  while (!chunk.empty()) {
    if (filling_.full())
      filling_ = writers_.next_piece(state_, std::exchange(filling_, {}), received_ - chunk.size());
    chunk.remove_prefix(filling_.fill(chunk));
  }
  return true;
}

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
FileWriters::FileWriters(std::size_t threads, std::size_t max_pending)
    : max_pending_(max_pending), pieces_(piece_size, std::max<std::size_t>(1, max_pending / piece_size)) {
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

Piece FileWriters::next_piece(const std::shared_ptr<FileState>& file, Piece full, std::uint64_t offset) {
  // A small file takes no more than its own size, and so holds no more of
  // the bound than it needs.
  const std::uint64_t bound = body_bound(file->job.size, file->job.max_size);
  const bool small = file->job.size && offset == 0 && bound > 0 && bound < piece_size;
  const std::size_t capacity = small ? static_cast<std::size_t>(bound) : piece_size;
  {
    std::unique_lock lock(mutex_);
    if (!full.empty()) queue(file, std::move(full));
    // Only a written piece makes room: with none queued, a body being
    // gathered gets its piece all the same.
    room_.wait(lock, [&] { return queued_ == 0 || held_ + capacity <= max_pending_; });
    held_ += capacity;
  }
  return small ? Piece(capacity) : pieces_.take();
}

void FileWriters::hand_over(const std::shared_ptr<FileState>& file, Piece last, TransferEnd end) {
  if (last.empty() && last.capacity() > 0) release(std::move(last), false);
  std::lock_guard lock(mutex_);
  file->end = std::move(end);
  if (!last.empty())
    queue(file, std::move(last));
  else
    schedule(file);
}

void FileWriters::queue(const std::shared_ptr<FileState>& file, Piece piece) {
  queued_ += piece.capacity();
  file->pieces.push_back(std::move(piece));
  schedule(file);
}

void FileWriters::schedule(const std::shared_ptr<FileState>& file) {
  if (file->scheduled) return;
  file->scheduled = true;
  ready_.push_back(file);
  work_.notify_one();
}

// The piece is on the free list before the transfer thread hears of the room
// it leaves, so that the next piece it takes is this one.
void FileWriters::release(Piece piece, bool queued) {
  const std::size_t capacity = piece.capacity();
  pieces_.give_back(std::move(piece));
  {
    std::lock_guard guard(mutex_);
    held_ -= capacity;
    if (queued) queued_ -= capacity;
  }
  room_.notify_all();
}

// A worker: takes a ready file with everything queued for it, writes it, and
// either settles the file or gives it back for its later pieces.
void FileWriters::run() {
  std::vector<Piece> pieces;  // kept across files, with its capacity
  for (;;) {
    std::shared_ptr<FileState> file;
    std::optional<TransferEnd> end;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [this] { return closing_ || !ready_.empty(); });
      if (ready_.empty()) return;
      file = std::move(ready_.front());
      ready_.pop_front();
      pieces.swap(file->pieces);
      end = std::exchange(file->end, std::nullopt);
    }
    for (Piece& piece : pieces) {
      if (!file->abandoned && !file->output.write(piece.bytes())) file->broken = true;
      release(std::move(piece), true);
    }
    pieces.clear();
    if (end) {
      DownloadResult result = file->settle(*end);
      file->output.discard();  // its temporary file is gone before anyone hears the outcome
      file->done.set_value(std::move(result));
      continue;
    }
    std::lock_guard guard(mutex_);
    if (file->pieces.empty() && !file->end)
      file->scheduled = false;
    else
      ready_.push_back(std::move(file));
  }
}

}  // namespace velmora::http::detail
