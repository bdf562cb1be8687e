// Many downloads at once over one libcurl multi handle: a bounded number of
// transfers run together, connections are reused and HTTP/2 streams share a
// connection where the server offers it.
//
// A file download streams its body into a temporary sibling of the target,
// computing the SHA-1 on the way; the temporary file is renamed over the
// target only when the status is 2xx and the digest is the expected one, so a
// failure leaves the old file (or none) and no partial file behind.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/http/client.h"

namespace velmora::http {

struct FileDownload {
  std::string url;
  std::filesystem::path target;  // its parent folder must exist
  std::optional<std::string> sha1;  // expected lower-case hex; none: not checked
};

// Why a file download failed: the network side (the HTTP layer's texts, the
// status text, or "empreinte SHA-1 inattendue pour URL (attendue X, reçue Y)")
// or the disk side (the system's message, as fs::disk_error_text gives it).
struct DownloadError {
  enum class Side { network, disk };
  Side side = Side::network;
  std::string cause;
  const std::string& text() const { return cause; }
};

using DownloadResult = std::expected<void, DownloadError>;

// "empreinte SHA-1 inattendue pour URL (attendue X, reçue Y)".
std::string digest_mismatch_text(std::string_view url, std::string_view expected, std::string_view received);

class TransferPool {
 public:
  explicit TransferPool(std::size_t max_parallel = 16);
  ~TransferPool();  // stops every transfer still running and waits for the worker
  TransferPool(const TransferPool&) = delete;
  TransferPool& operator=(const TransferPool&) = delete;

  // Queues one file download; the future is set once the file is in place or
  // the failure is known.
  std::future<DownloadResult> download(FileDownload job);
  // Queues a GET whose whole body is kept in memory (small documents).
  std::future<std::expected<Response, Error>> fetch(std::string url);

  // Fails every queued and running transfer (their temporary files are
  // removed); later calls still work.
  void cancel_all();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::http
