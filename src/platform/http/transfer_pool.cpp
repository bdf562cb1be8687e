#include "platform/http/transfer_pool.h"

#include <curl/curl.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <variant>

#include "platform/http/curl_transfer.h"
#include "platform/http/file_writers.h"
#include "platform/http/multi_calls.h"

namespace velmora::http {

std::string digest_mismatch_text(crypto::Algorithm algorithm, std::string_view url, std::string_view expected,
                                 std::string_view received) {
  return "empreinte " + std::string(crypto::algorithm_name(algorithm)) + " inattendue pour " +
         std::string(url) + " (attendue " + std::string(expected) + ", reçue " + std::string(received) + ")";
}

std::string size_mismatch_text(std::string_view url, std::uint64_t expected, std::uint64_t received) {
  return "taille inattendue pour " + std::string(url) + " (attendue " + std::to_string(expected) +
         " octets, reçue " + std::to_string(received) + ")";
}

std::uint64_t body_bound(std::optional<std::uint64_t> announced, std::uint64_t max_size) {
  return std::min(announced.value_or(max_size), max_size);
}

std::string past_bound_text(std::string_view url, std::optional<std::uint64_t> announced,
                            std::uint64_t max_size, std::uint64_t received) {
  if (announced && *announced <= max_size) return size_mismatch_text(url, *announced, received);
  return detail::body_too_large_text(max_size, url);
}

namespace {

using detail::network_error;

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
      file_done.set_value(std::unexpected(network_error(cause)));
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
  std::unique_ptr<detail::DownloadBody> file;
  detail::Receiver receiver;
};

// Bodies are written and hashed on a few workers: enough to keep up with the
// network on loopback, not one per transfer.
std::size_t writer_threads(std::size_t max_parallel) {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1,
                                 std::min<std::size_t>(4, max_parallel));
}

// Each transfer's share of the bound of unwritten bytes, whatever the
// number of transfers: room for a few of libcurl's chunks at least.
constexpr std::size_t min_share = 8 * detail::FileWriters::piece_size;

detail::WriterBounds writer_bounds(std::size_t max_parallel) {
  return {detail::max_unwritten, std::max(min_share, detail::max_unwritten / max_parallel)};
}

// Owns the multi handle, cleaned up last: the writers may
// still wake it until they stop.
struct MultiHandle {
  CURLM* get = nullptr;
  MultiHandle() {
    detail::ensure_curl_ready();
    get = curl_multi_init();
    if (!get) throw std::bad_alloc();  // libcurl could not allocate its handle
  }
  ~MultiHandle() { curl_multi_cleanup(get); }
  MultiHandle(const MultiHandle&) = delete;
  MultiHandle& operator=(const MultiHandle&) = delete;
};

}  // namespace

struct TransferPool::Impl {
  Impl(std::size_t limit, ClientOptions chosen, detail::MultiCalls multi_calls, detail::WriterSeams seams)
      : max_parallel(std::max<std::size_t>(1, limit)),
        options(std::move(chosen)),
        calls(std::move(multi_calls)),
        writers(
            seams.threads != 0 ? seams.threads : writer_threads(max_parallel), writer_bounds(max_parallel),
            [this] { curl_multi_wakeup(owned.get); }, std::move(seams.before_write)),
        multi(owned.get) {
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(max_parallel));
    worker = std::thread([this] { run(); });
    // Named, so that a profile or `top -H` tells it from the writers.
    pthread_setname_np(worker.native_handle(), "velmora-http");
  }

  ~Impl() {
    {
      std::lock_guard guard(mutex);
      stopping = true;
    }
    wake();
    worker.join();
    for (CURL* handle : spare) curl_easy_cleanup(handle);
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
          return stopping || cancel_requested || !cancelled_groups.empty() || !pending.empty() ||
                 !active.empty();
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
          if (everything || in(groups, slot->job->group()))
            finish(slot, std::unexpected(Error{std::string(cancelled_text)}));
          slot = next;
        }
        if (stopping_now()) return;
        continue;
      }
      start_pending();
      resume_paused();
      if (!drive()) fail_active();
    }
  }

  // One round of the multi handle: the transfers advanced, what their bodies
  // gathered handed to the writers in one go, the finished ones settled, then
  // a wait for the next event. False when libcurl fails the handle itself.
  bool drive() {
    int running = 0;
    const CURLMcode performed = calls.perform(multi, &running);
    writers.send();
    if (performed != CURLM_OK) return false;
    settle_done();
    return active.empty() || calls.poll(multi, 1000) == CURLM_OK;
  }

  // A transfer paused while its file's writer was behind goes on once the
  // writer has caught up. libcurl lets only this thread unpause it; doing so
  // may hand over the chunk it kept at once.
  void resume_paused() {
    if (!writers.room_came()) return;
    for (auto slot = active.begin(); slot != active.end();) {
      auto next = std::next(slot);
      if (slot->state.paused && slot->file->resume()) {
        slot->state.paused = false;
        if (const CURLcode code = curl_easy_pause(slot->handle, CURLPAUSE_CONT); code != CURLE_OK)
          finish(slot, std::unexpected(detail::failure(slot->handle, code, slot->state)));
      }
      slot = next;
    }
  }

  // A failure of the multi handle is one of every transfer on it, rather than
  // a loop that never ends them: each fails as a broken connection would where
  // it stood (nothing received yet, or its body cut).
  void fail_active() {
    while (!active.empty()) {
      const Active& slot = active.front();
      finish(active.begin(), std::unexpected(detail::failure(slot.handle, CURLE_RECV_ERROR, slot.state)));
    }
  }

  static bool in(const std::vector<std::uint64_t>& groups, std::uint64_t group) {
    return group != 0 && std::find(groups.begin(), groups.end(), group) != groups.end();
  }

  // Under the lock: moves the queued jobs that are cancelled out of the queue.
  void take_cancelled(bool everything, const std::vector<std::uint64_t>& groups,
                      std::deque<std::unique_ptr<Job>>& cancelled) {
    std::deque<std::unique_ptr<Job>> kept;
    for (auto& job : pending)
      (everything || in(groups, job->group()) ? cancelled : kept).push_back(std::move(job));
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
    if (auto refusal = detail::configure(handle, request, options, slot->state, slot->headers)) {
      slot->job->fail(refusal->cause);
      spare.push_back(handle);
      active.erase(slot);
      return;
    }
    if (slot->job->is_file()) {
      slot->file = writers.open(std::get<0>(slot->job->what), std::move(slot->job->file_done));
      Active* self = &*slot;
      slot->receiver = [self](std::string_view chunk) {
        return self->file->accept(chunk, self->state.status);
      };
      slot->state.receiver = &slot->receiver;
    }
    // Over TLS the server may offer HTTP/2: let a new transfer wait for the
    // first connection to learn that, and share it, rather than open its own.
    if (request.url.starts_with("https://")) curl_easy_setopt(handle, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(handle, CURLOPT_PRIVATE, static_cast<void*>(&*slot));
    // A transfer the multi handle refuses would never end: it fails as one
    // that could not be sent.
    if (calls.add(multi, handle) != CURLM_OK)
      finish(slot, std::unexpected(detail::failure(handle, CURLE_SEND_ERROR, slot->state)));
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
      slot->file->end(transfer_end(*slot, outcome));  // settled by a writer
    } else if (!outcome) {
      job.fetch_done.set_value(std::unexpected(outcome.error()));
    } else {
      job.fetch_done.set_value(detail::response_of(slot->handle, slot->state));
    }
    spare.push_back(slot->handle);
    active.erase(slot);
  }

  // What the transfer side knows of a file's outcome; the writer adds the
  // write errors, the digest and the size.
  static detail::TransferEnd transfer_end(const Active& slot, const std::expected<void, Error>& outcome) {
    long status = slot.state.status;
    if (slot.state.head_complete && (status < 200 || status > 299)) {
      char* effective = nullptr;
      curl_easy_getinfo(slot.handle, CURLINFO_EFFECTIVE_URL, &effective);
      DownloadError refused =
          network_error(status_error_text(status, effective ? effective : slot.state.url));
      refused.status = status;
      return {std::move(refused), std::nullopt};
    }
    if (outcome) return {};
    if (slot.state.sink_stopped)
      if (auto size = slot.file->size_error()) return {std::nullopt, network_error(*size)};
    return {std::nullopt, network_error(outcome.error().cause)};
  }

  std::size_t max_parallel;
  const ClientOptions options;
  const detail::MultiCalls calls;
  MultiHandle owned;  // outlives the writers, which wake it
  // Declared before `active`, whose bodies it settles, so that it outlives them.
  detail::FileWriters writers;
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
    : TransferPool(max_parallel, std::move(options), detail::MultiCalls{}) {}
TransferPool::TransferPool(std::size_t max_parallel, ClientOptions options, const detail::MultiCalls& calls,
                           detail::WriterSeams seams)
    : impl_(std::make_unique<Impl>(max_parallel, std::move(options), calls, std::move(seams))) {}
TransferPool::TransferPool(std::size_t max_parallel, ClientOptions options, const detail::MultiCalls& calls)
    : TransferPool(max_parallel, std::move(options), calls, detail::WriterSeams{}) {}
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
