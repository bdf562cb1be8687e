// Where the transfer pool's file downloads go to disk: a small set of worker
// threads writes each body to a temporary sibling of its target and computes
// its digest on the way, so that many files are hashed at once while the
// transfer thread keeps the network busy.
//
// The transfer thread gathers each body in pieces and hands them over; the
// pieces of one file are written in their order, by one worker at a time. The
// bytes received and not yet written are bounded, counted as the memory their
// pieces hold: a new piece waits for room under the bound while written
// pieces can make some, so a slow disk holds the memory to the bound. Written
// pieces go back to a free list of as many as the bound holds and are taken
// again for the next bodies (body_pieces.h).
//
// Each file is settled on a worker once all its pieces are written: an answer
// outside 2xx, a failed write, a broken transfer, a wrong digest (and, without
// a digest, a wrong size) fail it and remove the temporary file; otherwise the
// file is renamed over the target. Only then is the outcome set.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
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

  // Takes one chunk of the body; false stops the transfer: a status outside
  // 2xx, a body past its expected size (or its bound), or a write that failed.
  bool accept(std::string_view chunk, long status);
  // The size text when the body went past its expected size (or its bound).
  std::optional<std::string> size_error() const;
  // The transfer is over: what is left goes to the workers, and the file is
  // settled there. Called once.
  void end(TransferEnd how);

 private:
  FileWriters& writers_;
  std::shared_ptr<FileState> state_;
  Piece filling_;  // the piece being gathered
  std::uint64_t received_ = 0;
  bool ended_ = false;
};

class FileWriters {
 public:
  // `threads` workers (at least one). The pieces taken and not yet written
  // hold at most `max_pending` bytes, except that a body being gathered gets
  // its piece whenever none is queued (no write could make room).
  FileWriters(std::size_t threads, std::size_t max_pending);
  // Settles every file already handed over, then stops the workers.
  ~FileWriters();
  FileWriters(const FileWriters&) = delete;
  FileWriters& operator=(const FileWriters&) = delete;

  // A body for `job`; `done` is set once the file is settled.
  std::unique_ptr<DownloadBody> open(FileDownload job, std::promise<DownloadResult> done);

  // Pieces are gathered up to this size before they are handed over.
  static constexpr std::size_t piece_size = 64 * 1024;

  // The pieces bodies are gathered in (for tests: how many were made).
  const PiecePool& pieces() const { return pieces_; }

 private:
  friend class DownloadBody;
  // Queues `full` when it holds bytes, then gives the body of `file` its
  // next piece, from its byte `offset` on, once the bound has room for it:
  // one of the pool's, or one just large enough for a body announced smaller.
  Piece next_piece(const std::shared_ptr<FileState>& file, Piece full, std::uint64_t offset);
  // The end of a body, with its last piece (released unwritten when empty).
  void hand_over(const std::shared_ptr<FileState>& file, Piece last, TransferEnd end);
  // Under the lock: queues a piece that holds bytes; puts a file in the
  // ready queue unless it is there or held by a worker.
  void queue(const std::shared_ptr<FileState>& file, Piece piece);
  void schedule(const std::shared_ptr<FileState>& file);
  void run();
  // A piece written, or never queued: its room under the bound is free again.
  void release(Piece piece, bool queued);

  const std::size_t max_pending_;
  PiecePool pieces_;
  std::mutex mutex_;
  std::condition_variable work_;  // a file is ready, or the workers stop
  std::condition_variable room_;  // a piece was released
  std::deque<std::shared_ptr<FileState>> ready_;
  std::size_t held_ = 0;    // capacity of every piece taken and not released
  std::size_t queued_ = 0;  // of which in pieces handed over
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace velmora::http::detail
