// Many downloads at once over one libcurl multi handle: a bounded number of
// transfers run together, connections are reused and HTTP/2 streams share a
// connection where the server offers it.
//
// A file download streams its body into a temporary sibling of the target,
// computing its digest on the way; the temporary file is renamed over the
// target only when the status is 2xx and the digest is the expected one, so a
// failure leaves the old file (or none) and no partial file behind. A body
// that passes the expected size stops at once, and so does one that passes
// its bound (`max_size`), announced size or not. Bodies are written and hashed
// on a few threads of the pool's own, several files at once, with the bytes
// waiting to be written bounded (32 MB, each transfer its share): a transfer
// whose file's writer is behind pauses alone until it catches up, while the
// others go on. The pool's limits (time-outs, low-speed limit, the bound of
// fetched documents) are those of `ClientOptions`, with its default headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/crypto/digest.h"
#include "platform/http/client.h"

namespace velmora::http {

struct FileDownload {
  std::string url;
  std::filesystem::path target;               // its parent folder must exist
  std::optional<crypto::Digest> digest = {};  // compared without regard to case; none: not checked
  std::optional<std::uint64_t> size = {};     // expected length; none: not checked
  std::vector<Header> headers = {};           // sent with this request only
  std::uint64_t group = 0;                    // from new_group(), for cancel_group(); 0: none
  // A body past this many bytes fails, whatever `size` says ("response body too
  // large (over N bytes) for url (URL)").
  std::uint64_t max_size = max_file_bytes;
  // Further hex digests of `digest`'s algorithm the body may have instead (a
  // library whose document lists several).
  std::vector<std::string> also_accepted = {};
};

// Why a file download failed: the network side (the HTTP layer's texts, the
// status text, "empreinte SHA-1 inattendue pour URL (attendue X, reçue Y)"
// (SHA-256, SHA-512 likewise), "taille inattendue pour URL (attendue X
// octets, reçue Y)", the too-large text of client.h) or the disk side (the system's message, as
// fs::disk_error_text gives it).
struct DownloadError {
  enum class Side { network, disk };
  Side side = Side::network;
  std::string cause;
  long status = 0;  // the answer's status when it was outside 2xx, else 0
  const std::string& text() const { return cause; }
  // As a module's own error: Error::disk(cause) for the disk side,
  // Error::network(cause) for the other.
  template <class Error>
  Error as() const {
    return side == Side::disk ? Error::disk(cause) : Error::network(cause);
  }
};

using DownloadResult = std::expected<void, DownloadError>;

// "empreinte SHA-1 inattendue pour URL (attendue X, reçue Y)".
std::string digest_mismatch_text(crypto::Algorithm algorithm, std::string_view url, std::string_view expected,
                                 std::string_view received);
// "taille inattendue pour URL (attendue X octets, reçue Y)".
std::string size_mismatch_text(std::string_view url, std::uint64_t expected, std::uint64_t received);

// How many bytes a streamed body may have: the size announced for it, but
// never more than `max_size`, as the announcement is whatever number the
// document's author chose.
std::uint64_t body_bound(std::optional<std::uint64_t> announced, std::uint64_t max_size);
// Why a body stopped past that bound after `received` bytes: the size-mismatch
// text when the announced size was the bound, else the too-large text of
// `max_size`.
std::string past_bound_text(std::string_view url, std::optional<std::uint64_t> announced,
                            std::uint64_t max_size, std::uint64_t received);

// The text of a transfer stopped by cancel_all() or cancel_group().
inline constexpr std::string_view cancelled_text = "transfert annulé";

namespace detail {
struct MultiCalls;
struct WriterSeams;
}  // namespace detail

class TransferPool {
 public:
  explicit TransferPool(std::size_t max_parallel = 16, ClientOptions options = {});
  // With the multi handle driven through `calls` (multi_calls.h), and the
  // writers as `seams` make them (file_writers.h), for tests.
  // Should libcurl fail the handle itself, every transfer on it fails with the
  // text of where it stood: "error sending request for url (URL)" before the
  // head arrived, "request or response body error" after.
  TransferPool(std::size_t max_parallel, ClientOptions options, const detail::MultiCalls& calls,
               detail::WriterSeams seams);
  TransferPool(std::size_t max_parallel, ClientOptions options, const detail::MultiCalls& calls);
  ~TransferPool();  // stops every transfer still running and waits for the worker
  TransferPool(const TransferPool&) = delete;
  TransferPool& operator=(const TransferPool&) = delete;

  // Queues one file download; the future is set once the file is in place or
  // the failure is known.
  std::future<DownloadResult> download(FileDownload job);
  // Queues a request whose whole body is kept in memory (small documents,
  // at most `max_body` bytes).
  std::future<std::expected<Response, Error>> fetch(Request request);
  std::future<std::expected<Response, Error>> fetch(std::string url);

  // Fails every queued and running transfer (their temporary files are
  // removed); later calls still work.
  void cancel_all();
  // A fresh group number, never 0.
  std::uint64_t new_group();
  // Fails the queued and running file downloads of one group, as cancel_all().
  void cancel_group(std::uint64_t group);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::http
