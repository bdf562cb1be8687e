// The writer's entries deflated ahead of it on worker threads (writer.h).
//
// Each entry is deflated whole by one thread, as libzip deflates (raw
// deflate, libzip's memory level), so its bytes never depend on the thread or
// on how the content was read. The writer takes the entries in order; the
// workers run ahead of it by a bounded number of deflated bytes waiting, in
// memory and on disk: the deflated data of a large entry past its first
// piece goes to an unnamed work file. An entry expected to be large is
// started early, out of order, so that it does not deflate alone at the end
// while the other threads have nothing left. When an entry fails, the
// workers still deflate the entries before it and stop those after it, so
// the writer meets the first failure in the archive's order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/fs/fd.h"
#include "platform/zip/writer.h"

namespace velmora::zip {

// What one entry is made of: bytes given, a file opened when its turn comes,
// or bytes produced when the writer reaches the entry.
struct DeflateInput {
  std::string bytes;
  Opener open;
  Tap tap;
  Producer produce;
  std::time_t added = 0;   // the time of bytes, as libzip gives a buffer
  std::uint64_t size = 0;  // the content's expected size, when known
};

// One entry deflated.
struct Deflated {
  std::uint64_t size = 0;    // of the content
  std::uint64_t packed = 0;  // of the deflated data
  std::uint32_t crc = 0;     // of the content
  std::time_t mtime = 0;     // the file's, or the time the bytes were added
  std::string head;          // the deflated data's first bytes
  fs::Fd rest;               // the others, when there are more
};

// Why an entry could not be deflated: its source could not be opened or read
// (`source`), or the work file could not be written.
struct DeflateFailure {
  std::error_code error;
  bool source = false;
};

class DeflateJobs {
 public:
  struct Settings {
    int level = 0;
    unsigned threads = 1;
    std::filesystem::path work_folder;  // where the unnamed work files go
  };

  // Starts the workers on `inputs`, which must outlive this value.
  DeflateJobs(std::vector<DeflateInput*> inputs, Settings settings);
  // Stops the workers (an entry being deflated stops within one piece) and
  // waits for them.
  ~DeflateJobs();
  DeflateJobs(const DeflateJobs&) = delete;
  DeflateJobs& operator=(const DeflateJobs&) = delete;

  // Entry `index` deflated (a produced entry is produced and deflated here),
  // or its failure. The value is the caller's until release().
  std::expected<Deflated*, DeflateFailure> wait(std::size_t index);
  // Entry `index` is written: its data goes, the workers may run further.
  void release(std::size_t index);

 private:
  class Deflater;
  struct Take {
    std::size_t index;
    std::size_t head;  // deflated bytes it keeps in memory
  };
  void work();
  // The entry a free worker deflates next, if the bounds let it run ahead.
  std::optional<Take> pick();
  Take take(std::size_t index, bool early);
  // Whether no entry is left to take (moving `next_take_` past those taken).
  bool all_taken();
  void end_early(std::size_t index);
  void keep(std::size_t index, Deflated deflated);
  void fail(std::size_t index, const DeflateFailure& failure);

  std::vector<DeflateInput*> inputs_;
  Settings settings_;
  std::vector<std::optional<Deflated>> done_;
  std::unique_ptr<Deflater> own_;  // for produced entries, on the writer's thread
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<char> taken_;           // by a worker
  std::vector<char> early_of_;        // taken early, out of order
  std::size_t next_take_ = 0;         // the first entry not taken, in order
  std::size_t next_early_ = 0;        // where the look for a large entry goes on
  std::size_t next_write_ = 0;        // the entry the writer is on
  unsigned early_ = 0;                // entries being deflated early
  std::uint64_t early_expected_ = 0;  // the expected sizes of those being deflated
  std::size_t held_ = 0;              // deflated bytes waiting in memory
  std::uint64_t spilled_ = 0;         // deflated bytes waiting in work files
  std::optional<DeflateFailure> failure_;
  std::atomic<std::size_t> failed_at_;  // the first failing entry; none: past every entry
  std::atomic<bool> stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace velmora::zip
