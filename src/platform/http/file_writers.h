// Where the transfer pool's file downloads go to disk: a small set of worker
// threads writes each body to a temporary sibling of its target and computes
// its digest on the way, so that many files are hashed at once while the
// transfer thread keeps the network busy.
//
// The transfer thread gathers each body in pieces and hands over what it
// gathered in one go (send()), waking a worker only when none is awake; the
// pieces of one file are written in their order, by one worker at a time.
// The bytes received and not yet written are bounded, counted as the memory
// their pieces hold: each file has its share of the bound, and a body whose
// file holds its share, or that would pass the whole bound, takes no more
// bytes: accept() says `paused`, and the transfer thread pauses that transfer
// alone while the others go on. Once the file's writer has caught up (half
// its share written) and the bound has room, `room` is called (from a writer)
// and resume() turns true. Written pieces go back to a free list of as
// many as the bound holds and are taken again for the next bodies
// (body_pieces.h).
//
// Each file is settled on a worker once all its pieces are written: an answer
// outside 2xx, a failed write, a broken transfer, a wrong digest (and, without
// a digest, a wrong size) fail it and remove the temporary file; otherwise the
// file is renamed over the target. Only then is the outcome set.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/http/body_pieces.h"
#include "platform/http/curl_transfer.h"
#include "platform/http/transfer_pool.h"

namespace velmora::http::detail {

DownloadError network_error(std::string cause);
DownloadError disk_error(const std::error_code& error);

// How the transfer of one file ended, as the transfer thread saw it.
struct TransferEnd {
  std::optional<DownloadError> refused;  // an answer outside 2xx: told whatever else happened
  std::optional<DownloadError> failed;   // broken off; a failed write, when there was one, is told instead
};

struct FileState;
class FileWriters;

// One file download's body as the transfer thread feeds it.
class DownloadBody {
 public:
  DownloadBody(FileWriters& writers, std::shared_ptr<FileState> state);
  ~DownloadBody();  // a body never ended is settled as cancelled
  DownloadBody(const DownloadBody&) = delete;
  DownloadBody& operator=(const DownloadBody&) = delete;

  // Takes one chunk of the body whole (`taken`), or none of it: `paused`
  // while its file has no room (the same chunk comes again once resumed),
  // `stopped` for a status outside 2xx, a body past its expected size (or
  // its bound), or a write that failed.
  Intake accept(std::string_view chunk, long status);
  // Whether a paused body may take bytes again; once it may, it no longer waits.
  bool resume();
  // The size text when the body went past its expected size (or its bound).
  std::optional<std::string> size_error() const;
  // The transfer is over: what is left goes to the workers, and the file is
  // settled there. Called once.
  void end(TransferEnd how);

 private:
  // The capacity of the next piece: a body announced smaller than a piece
  // gets one of its own size.
  std::size_t next_capacity() const;
  // The room of the new pieces of `capacity` that `bytes` more need beyond
  // the piece being filled.
  std::size_t room_needed(std::size_t bytes, std::size_t capacity) const;

  FileWriters& writers_;
  std::shared_ptr<FileState> state_;
  Piece filling_;  // the piece being gathered
  std::uint64_t received_ = 0;
  bool ended_ = false;
};

// Called by a writer before it writes a piece of `job` (a test's slow disk).
using BeforeWrite = std::function<void(const FileDownload& job)>;

// What a test may change in a pool's writers.
struct WriterSeams {
  std::size_t threads = 0;  // 0: the pool's own number
  BeforeWrite before_write = {};
};

// The bytes a pool's transfers received and its writers have not written
// yet, every file's together: enough for each of sixteen transfers to run
// ahead of its writer by 2 MB, and well under the 100 MB a download may use.
inline constexpr std::size_t max_unwritten = 32 * 1024 * 1024;

struct WriterBounds {
  std::size_t total = 0;     // of the pieces taken and not yet written, every file's together
  std::size_t per_file = 0;  // of one file's
};

class FileWriters {
 public:
  // `threads` workers (at least one). A body may always take the room of one
  // chunk while nothing of its file waits to be written, so that it never
  // waits on itself.
  FileWriters(std::size_t threads, WriterBounds bounds, std::function<void()> room = {},
              BeforeWrite before_write = {});
  // Settles every file already handed over, then stops the workers.
  ~FileWriters();
  FileWriters(const FileWriters&) = delete;
  FileWriters& operator=(const FileWriters&) = delete;

  // A body for `job`; `done` is set once the file is settled.
  std::unique_ptr<DownloadBody> open(FileDownload job, std::promise<DownloadResult> done);
  // Hands every piece gathered since the last call to the workers. Called on
  // the transfer thread, as accept(), resume() and end() are.
  void send();
  // Whether room came for a paused body since the last call.
  bool room_came() { return room_told_.exchange(false); }

  // Pieces are gathered up to this size before they are handed over.
  static constexpr std::size_t piece_size = 64 * 1024;

  // The pieces bodies are gathered in (for tests: how many were made).
  const PiecePool& pieces() const { return pieces_; }

 private:
  friend class DownloadBody;
  // Whether `file` may take new pieces of `bytes` in all, the last of which
  // it will be filling (`filling` bytes) while the others are handed over;
  // when not, the file waits for room and `room` is called once there is some.
  bool reserve(FileState& file, std::size_t bytes, std::size_t filling);
  bool resume(FileState& file);
  // Under the lock: whether the file's share, and the whole bound, have room
  // for `bytes` more (always, while nothing of the file, or of any, waits to
  // be written: no write could make room then).
  bool own_room(const FileState& file, std::size_t bytes) const;
  bool bound_room(std::size_t bytes) const;
  // Under the lock: what a paused file waits for, with some slack, so that
  // it takes several pieces once resumed rather than one.
  std::size_t wanted(const FileState& file) const;
  // Under the lock: the file no longer waits.
  void stop_waiting(FileState& file);
  // A full piece, waiting for the next send().
  void gather(const std::shared_ptr<FileState>& file, Piece piece);
  // The end of a body, with its last piece (released unwritten when empty).
  void hand_over(const std::shared_ptr<FileState>& file, Piece last, TransferEnd end);
  // Under the lock: the gathered pieces of `file` queued for its writer.
  void queue_gathered(const std::shared_ptr<FileState>& file);
  // Under the lock: puts a file in the ready queue unless it is there or held by a worker.
  void schedule(const std::shared_ptr<FileState>& file);
  // Under the lock: whether a sleeping worker should be woken for the ready files.
  bool should_wake();
  void run();
  // A written piece: its room is free again.
  void release(FileState& file, Piece piece);
  // Under the lock, once room was freed: whether a paused body may now resume.
  bool room_for_waiting(FileState& file);
  void signal_room();

  const WriterBounds bounds_;
  const std::function<void()> room_;
  const BeforeWrite before_write_;
  PiecePool pieces_;
  mutable std::mutex mutex_;
  std::condition_variable work_;  // a file is ready, or the workers stop
  std::deque<std::shared_ptr<FileState>> ready_;
  std::size_t held_ = 0;      // capacity of every piece taken and not released
  std::size_t filling_ = 0;   // of which in pieces being filled
  std::size_t waiting_ = 0;   // bodies paused for room
  std::size_t on_bound_ = 0;  // of which with room in their share, waiting on the whole bound
  std::size_t idle_ = 0;      // workers asleep
  bool waking_ = false;       // a worker was woken and has not looked yet
  bool closing_ = false;
  std::atomic<bool> room_told_{false};
  // Touched by the transfer thread only: the files with pieces gathered.
  std::vector<std::shared_ptr<FileState>> outbox_;
  std::vector<std::thread> threads_;
};

}  // namespace velmora::http::detail
