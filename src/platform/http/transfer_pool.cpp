#include "platform/http/transfer_pool.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <variant>

#include "platform/crypto/digest.h"
#include "platform/fs/fd.h"
#include "platform/fs/files.h"
#include "platform/fs/whole_io.h"
#include "platform/http/curl_transfer.h"

namespace velmora::http {

std::string digest_mismatch_text(crypto::Algorithm algorithm, std::string_view url, std::string_view expected,
                                 std::string_view received) {
  return "empreinte " + std::string(crypto::algorithm_name(algorithm)) + " inattendue pour " + std::string(url) +
         " (attendue " + std::string(expected) + ", reçue " + std::string(received) + ")";
}

std::string size_mismatch_text(std::string_view url, std::uint64_t expected, std::uint64_t received) {
  return "taille inattendue pour " + std::string(url) + " (attendue " + std::to_string(expected) + " octets, reçue " +
         std::to_string(received) + ")";
}

namespace {

std::error_code errno_code() { return std::error_code(errno, std::generic_category()); }

DownloadError network(std::string cause) { return DownloadError{DownloadError::Side::network, std::move(cause)}; }
DownloadError disk(const std::error_code& error) {
  return DownloadError{DownloadError::Side::disk, fs::disk_error_text(error)};
}

// The body of one file download, written to a temporary sibling of the
// target as it arrives, with its digest on the way.
class FileSink {
 public:
  explicit FileSink(const FileDownload& job)
      : job_(job), hasher_(job.digest ? job.digest->algorithm : crypto::Algorithm::sha1) {}
  ~FileSink() { discard(); }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // False stops the transfer: a status outside 2xx, a body past its size or
  // a failed write.
  bool accept(std::string_view chunk, long status) {
    if (status < 200 || status > 299) return false;
    received_ += chunk.size();
    if (job_.size && received_ > *job_.size) return false;
    if (!open()) return false;
    if (auto written = fs::write_all(fd_.get(), chunk); !written) {
      error_ = written.error();
      return false;
    }
    hasher_.update(chunk);
    return true;
  }

  const std::optional<std::error_code>& write_error() const { return error_; }
  std::optional<std::string> size_error() const {
    if (!job_.size || received_ <= *job_.size) return std::nullopt;
    return size_mismatch_text(job_.url, *job_.size, received_);
  }

  // Checks the digest and the size, and puts the file in place.
  DownloadResult commit() {
    if (!open()) return std::unexpected(disk(*error_));
    if (auto closed = fd_.close(); !closed) {
      error_ = closed.error();
      return std::unexpected(disk(*error_));
    }
    std::string received = hasher_.finish_hex();
    if (job_.digest && !crypto::same_hex(received, job_.digest->hex))
      return std::unexpected(network(digest_mismatch_text(job_.digest->algorithm, job_.url, job_.digest->hex, received)));
    // A matching digest vouches for the content; without one, a short body is a cut one.
    if (job_.size && !job_.digest && received_ != *job_.size)
      return std::unexpected(network(size_mismatch_text(job_.url, *job_.size, received_)));
    if (::rename(temp_.c_str(), job_.target.c_str()) != 0) return std::unexpected(disk(errno_code()));
    temp_.clear();
    return {};
  }

 private:
  bool open() {
    if (fd_) return true;
    if (error_) return false;
    temp_ = fs::temporary_sibling(job_.target);
    fd_ = fs::Fd(::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd_) {
      error_ = errno_code();
      temp_.clear();
      return false;
    }
    return true;
  }

  void discard() {
    fd_.reset();
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
  }

  const FileDownload& job_;
  crypto::Hasher hasher_;
  std::filesystem::path temp_;
  std::uint64_t received_ = 0;
  fs::Fd fd_;
  std::optional<std::error_code> error_;
};

using FetchResult = std::expected<Response, Error>;

struct Job {
  std::variant<FileDownload, Request> what;  // a file, or a fetch
  std::promise<DownloadResult> file_done;
  std::promise<FetchResult> fetch_done;

  bool is_file() const { return what.index() == 0; }
  std::uint64_t group() const { return is_file() ? std::get<0>(what).group : 0; }
  Request request() const {
    if (!is_file()) return std::get<1>(what);
    const FileDownload& file = std::get<0>(what);
    return Request{"GET", file.url, file.headers, {}};
  }

  void fail(const std::string& cause) {
    if (is_file())
      file_done.set_value(std::unexpected(network(cause)));
    else
      fetch_done.set_value(std::unexpected(Error{cause}));
  }
};

// A job on the wire: its easy handle and everything the callbacks touch.
struct Active {
  std::unique_ptr<Job> job;
  CURL* handle = nullptr;
  detail::TransferState state;
  detail::HeaderList headers;
  std::unique_ptr<FileSink> file;
  BodySink sink;
};

}  // namespace

struct TransferPool::Impl {
  Impl(std::size_t limit, ClientOptions chosen) : max_parallel(std::max<std::size_t>(1, limit)), options(std::move(chosen)) {
    detail::ensure_curl_ready();
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(max_parallel));
    worker = std::thread([this] { run(); });
  }

  ~Impl() {
    {
      std::lock_guard guard(mutex);
      stopping = true;
    }
    wake();
    worker.join();
    for (CURL* handle : spare) curl_easy_cleanup(handle);
    curl_multi_cleanup(multi);
  }

  void submit(std::unique_ptr<Job> job) {
    {
      std::lock_guard guard(mutex);
      if (stopping) {
        job->fail(std::string(cancelled_text));
        return;
      }
      pending.push_back(std::move(job));
    }
    wake();
  }

  void cancel() {
    {
      std::lock_guard guard(mutex);
      cancel_requested = true;
    }
    wake();
  }

  void cancel(std::uint64_t group) {
    {
      std::lock_guard guard(mutex);
      cancelled_groups.push_back(group);
    }
    wake();
  }

  void wake() {
    idle.notify_all();
    curl_multi_wakeup(multi);
  }

  // The worker: starts queued jobs up to the limit, drives the transfers,
  // settles each job as it ends.
  void run() {
    for (;;) {
      std::deque<std::unique_ptr<Job>> cancelled;
      std::vector<std::uint64_t> groups;
      bool everything = false;
      {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] {
          return stopping || cancel_requested || !cancelled_groups.empty() || !pending.empty() || !active.empty();
        });
        everything = stopping || cancel_requested;
        groups.swap(cancelled_groups);
        take_cancelled(everything, groups, cancelled);
        cancel_requested = false;
      }
      if (everything || !groups.empty()) {
        for (auto& job : cancelled) job->fail(std::string(cancelled_text));
        for (auto slot = active.begin(); slot != active.end();) {
          auto next = std::next(slot);
          if (everything || in(groups, slot->job->group())) finish(slot, std::unexpected(Error{std::string(cancelled_text)}));
          slot = next;
        }
        if (stopping_now()) return;
        continue;
      }
      start_pending();
      int running = 0;
      curl_multi_perform(multi, &running);
      settle_done();
      if (!active.empty()) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }

  static bool in(const std::vector<std::uint64_t>& groups, std::uint64_t group) {
    return group != 0 && std::find(groups.begin(), groups.end(), group) != groups.end();
  }

  // Under the lock: moves the queued jobs that are cancelled out of the queue.
  void take_cancelled(bool everything, const std::vector<std::uint64_t>& groups,
                      std::deque<std::unique_ptr<Job>>& cancelled) {
    std::deque<std::unique_ptr<Job>> kept;
    for (auto& job : pending) (everything || in(groups, job->group()) ? cancelled : kept).push_back(std::move(job));
    pending.swap(kept);
  }

  bool stopping_now() {
    std::lock_guard guard(mutex);
    return stopping;
  }

  void start_pending() {
    for (;;) {
      std::unique_ptr<Job> job;
      {
        std::lock_guard guard(mutex);
        if (pending.empty() || active.size() >= max_parallel) return;
        job = std::move(pending.front());
        pending.pop_front();
      }
      start(std::move(job));
    }
  }

  void start(std::unique_ptr<Job> job) {
    CURL* handle = take_handle();
    if (!handle) {
      job->fail("builder error");
      return;
    }
    active.emplace_front();
    auto slot = active.begin();
    slot->job = std::move(job);
    slot->handle = handle;
    const Request request = slot->job->request();
    if (slot->job->is_file()) {
      slot->file = std::make_unique<FileSink>(std::get<0>(slot->job->what));
      Active* self = &*slot;
      slot->sink = [self](std::string_view chunk) { return self->file->accept(chunk, self->state.status); };
      slot->state.sink = &slot->sink;
    }
    if (auto refusal = detail::configure(handle, request, options, slot->state, slot->headers)) {
      slot->job->fail(refusal->cause);
      spare.push_back(handle);
      active.erase(slot);
      return;
    }
    // Over TLS the server may offer HTTP/2: let a new transfer wait for the
    // first connection to learn that, and share it, rather than open its own.
    if (request.url.starts_with("https://")) curl_easy_setopt(handle, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(handle, CURLOPT_PRIVATE, static_cast<void*>(&*slot));
    curl_multi_add_handle(multi, handle);
  }

  CURL* take_handle() {
    if (!spare.empty()) {
      CURL* handle = spare.back();
      spare.pop_back();
      curl_easy_reset(handle);
      return handle;
    }
    return curl_easy_init();
  }

  void settle_done() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      void* slot_pointer = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &slot_pointer);
      auto* slot = static_cast<Active*>(slot_pointer);
      auto found = std::find_if(active.begin(), active.end(), [slot](const Active& a) { return &a == slot; });
      CURLcode code = message->data.result;
      std::expected<void, Error> outcome;
      if (code != CURLE_OK) outcome = std::unexpected(detail::failure(found->handle, code, found->state));
      finish(found, outcome);
    }
  }

  // Settles one active job and gives its handle back.
  void finish(std::list<Active>::iterator slot, const std::expected<void, Error>& outcome) {
    curl_multi_remove_handle(multi, slot->handle);
    Job& job = *slot->job;
    if (job.is_file()) {
      DownloadResult result = file_outcome(*slot, outcome);
      slot->file.reset();  // its temporary file is gone before anyone hears the outcome
      job.file_done.set_value(std::move(result));
    } else if (!outcome) {
      job.fetch_done.set_value(std::unexpected(outcome.error()));
    } else {
      job.fetch_done.set_value(detail::response_of(slot->handle, slot->state));
    }
    spare.push_back(slot->handle);
    active.erase(slot);
  }

  DownloadResult file_outcome(Active& slot, const std::expected<void, Error>& outcome) {
    FileSink& file = *slot.file;
    long status = slot.state.status;
    if (slot.state.head_complete && (status < 200 || status > 299)) {
      char* effective = nullptr;
      curl_easy_getinfo(slot.handle, CURLINFO_EFFECTIVE_URL, &effective);
      return std::unexpected(network(status_error_text(status, effective ? effective : slot.state.url)));
    }
    if (!outcome) {
      if (slot.state.sink_stopped && file.write_error()) return std::unexpected(disk(*file.write_error()));
      if (slot.state.sink_stopped && file.size_error()) return std::unexpected(network(*file.size_error()));
      return std::unexpected(network(outcome.error().cause));
    }
    return file.commit();
  }

  std::size_t max_parallel;
  const ClientOptions options;
  CURLM* multi = nullptr;
  std::mutex mutex;
  std::condition_variable idle;
  std::deque<std::unique_ptr<Job>> pending;
  bool stopping = false;
  bool cancel_requested = false;
  std::vector<std::uint64_t> cancelled_groups;
  std::atomic<std::uint64_t> last_group{0};
  // Touched by the worker only.
  std::list<Active> active;
  std::vector<CURL*> spare;
  std::thread worker;
};

TransferPool::TransferPool(std::size_t max_parallel, ClientOptions options)
    : impl_(std::make_unique<Impl>(max_parallel, std::move(options))) {}
TransferPool::~TransferPool() = default;

std::future<DownloadResult> TransferPool::download(FileDownload file) {
  auto job = std::make_unique<Job>();
  job->what = std::move(file);
  auto future = job->file_done.get_future();
  impl_->submit(std::move(job));
  return future;
}

std::future<std::expected<Response, Error>> TransferPool::fetch(std::string url) {
  Request request;
  request.url = std::move(url);
  return fetch(std::move(request));
}

std::future<std::expected<Response, Error>> TransferPool::fetch(Request request) {
  auto job = std::make_unique<Job>();
  job->what = std::move(request);
  auto future = job->fetch_done.get_future();
  impl_->submit(std::move(job));
  return future;
}

void TransferPool::cancel_all() { impl_->cancel(); }
std::uint64_t TransferPool::new_group() { return ++impl_->last_group; }
void TransferPool::cancel_group(std::uint64_t group) { impl_->cancel(group); }

}  // namespace velmora::http
