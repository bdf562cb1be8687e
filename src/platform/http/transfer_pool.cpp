#include "platform/http/transfer_pool.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

std::string digest_mismatch_text(std::string_view url, std::string_view expected, std::string_view received) {
  return "empreinte SHA-1 inattendue pour " + std::string(url) + " (attendue " + std::string(expected) +
         ", reçue " + std::string(received) + ")";
}

namespace {

std::error_code errno_code() { return std::error_code(errno, std::generic_category()); }

DownloadError network(std::string cause) { return DownloadError{DownloadError::Side::network, std::move(cause)}; }
DownloadError disk(const std::error_code& error) {
  return DownloadError{DownloadError::Side::disk, fs::disk_error_text(error)};
}

// The body of one file download, written to a temporary sibling of the
// target as it arrives, with its SHA-1 on the way.
class FileSink {
 public:
  explicit FileSink(const FileDownload& job) : job_(job), hasher_(crypto::Algorithm::sha1) {}
  ~FileSink() { discard(); }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // False stops the transfer: a status outside 2xx or a failed write.
  bool accept(std::string_view chunk, long status) {
    if (status < 200 || status > 299) return false;
    if (!open()) return false;
    if (auto written = fs::write_all(fd_.get(), chunk); !written) {
      error_ = written.error();
      return false;
    }
    hasher_.update(chunk);
    return true;
  }

  const std::optional<std::error_code>& write_error() const { return error_; }

  // Checks the digest and puts the file in place.
  DownloadResult commit() {
    if (!open()) return std::unexpected(disk(*error_));
    if (auto closed = fd_.close(); !closed) {
      error_ = closed.error();
      return std::unexpected(disk(*error_));
    }
    std::string received = hasher_.finish_hex();
    if (job_.sha1 && received != *job_.sha1)
      return std::unexpected(network(digest_mismatch_text(job_.url, *job_.sha1, received)));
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
  fs::Fd fd_;
  std::optional<std::error_code> error_;
};

using FetchResult = std::expected<Response, Error>;

struct Job {
  std::variant<FileDownload, std::string> what;  // a file, or the URL of a fetch
  std::promise<DownloadResult> file_done;
  std::promise<FetchResult> fetch_done;

  bool is_file() const { return what.index() == 0; }
  const std::string& url() const { return is_file() ? std::get<0>(what).url : std::get<1>(what); }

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

constexpr const char* cancelled_text = "transfert annulé";

}  // namespace

struct TransferPool::Impl {
  explicit Impl(std::size_t limit) : max_parallel(std::max<std::size_t>(1, limit)) {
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
        job->fail(cancelled_text);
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

  void wake() {
    idle.notify_all();
    curl_multi_wakeup(multi);
  }

  // The worker: starts queued jobs up to the limit, drives the transfers,
  // settles each job as it ends.
  void run() {
    for (;;) {
      std::deque<std::unique_ptr<Job>> cancelled;
      {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return stopping || cancel_requested || !pending.empty() || !active.empty(); });
        if (stopping || cancel_requested) {
          cancelled.swap(pending);
          cancel_requested = false;
        }
      }
      if (!cancelled.empty() || stopping_now()) {
        for (auto& job : cancelled) job->fail(cancelled_text);
        while (!active.empty()) finish(active.begin(), std::unexpected(Error{cancelled_text}));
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
    if (auto refusal = detail::refuse_url(job->url())) {
      job->fail(refusal->cause);
      return;
    }
    CURL* handle = take_handle();
    if (!handle) {
      job->fail("builder error");
      return;
    }
    active.emplace_front();
    auto slot = active.begin();
    slot->job = std::move(job);
    slot->handle = handle;
    Request request;
    request.url = slot->job->url();
    if (slot->job->is_file()) {
      slot->file = std::make_unique<FileSink>(std::get<0>(slot->job->what));
      Active* self = &*slot;
      slot->sink = [self](std::string_view chunk) { return self->file->accept(chunk, self->state.status); };
      slot->state.sink = &slot->sink;
    }
    detail::configure(handle, request, slot->state, slot->headers);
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
      return std::unexpected(network(outcome.error().cause));
    }
    return file.commit();
  }

  std::size_t max_parallel;
  CURLM* multi = nullptr;
  std::mutex mutex;
  std::condition_variable idle;
  std::deque<std::unique_ptr<Job>> pending;
  bool stopping = false;
  bool cancel_requested = false;
  // Touched by the worker only.
  std::list<Active> active;
  std::vector<CURL*> spare;
  std::thread worker;
};

TransferPool::TransferPool(std::size_t max_parallel) : impl_(std::make_unique<Impl>(max_parallel)) {}
TransferPool::~TransferPool() = default;

std::future<DownloadResult> TransferPool::download(FileDownload file) {
  auto job = std::make_unique<Job>();
  job->what = std::move(file);
  auto future = job->file_done.get_future();
  impl_->submit(std::move(job));
  return future;
}

std::future<std::expected<Response, Error>> TransferPool::fetch(std::string url) {
  auto job = std::make_unique<Job>();
  job->what = std::move(url);
  auto future = job->fetch_done.get_future();
  impl_->submit(std::move(job));
  return future;
}

void TransferPool::cancel_all() { impl_->cancel(); }

}  // namespace velmora::http
