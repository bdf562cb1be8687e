// The one HTTP layer, over libcurl.
//
// A `Client` is one handle with its own connection cache; "a new client per
// call" means a new Client. Only http and https are fetched, also after a
// redirect; TLS checks stay on; the environment's proxy variables are the
// system proxy. Failures carry the texts the launcher shows after
// "erreur réseau: ":
//
//   builder error
//   adresse non prise en charge (URL)          a scheme other than http or https
//   error sending request for url (URL)        nothing received
//   error following redirect for url (URL)
//   request or response body error             failed after the head arrived
//   error decoding response body               body is not the expected record
//   HTTP status client error (404 Not Found) for url (URL)   where a status is checked
//   HTTP status server error (503 Service Unavailable) for url (URL)
//   operation timed out for url (URL)          a time-out or the low-speed limit
//   response body too large (over N bytes) for url (URL)   a whole-body read, or a
//                                              streamed file past its bound
//
// No request waits forever: every client and pool has a connect time-out and a
// low-speed limit (defaults below), and a body read into memory is bounded.
// A URL that is not an absolute http or https address is refused before
// anything is sent: one with another scheme ("file:", "ftp:") as "adresse non
// prise en charge", one that does not parse as "builder error". A header name
// or value holding CR, LF or NUL is refused the same way ("builder error"). A request that carries a body or
// a secret is never redirected to another origin (scheme, host and port): such a redirect fails as "error
// following redirect"; redirects inside the origin are followed.
//
// A request body is either text held in memory or a file read while it is
// sent (`FileBody`); both go out with their length as Content-Length.
//
// A request body, a header value or a token never enters an error text.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs/regular_file.h"
#include "platform/http/file_body.h"

namespace velmora::http {

struct Error {
  std::string cause;  // one of the texts above
  const std::string& text() const { return cause; }
};

using Header = std::pair<std::string, std::string>;

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;  // e.g. {"Content-Type", "application/json"}
  std::string body;
  // Set when a header carries a credential of another name than the ones
  // `keeps_origin` knows (Authorization, Proxy-Authorization, Cookie, x-api-key).
  bool secret = false;
  // A body streamed from a file in place of `body` (an upload too large to
  // hold in memory); a request with both is a "builder error".
  std::optional<FileBody> body_file = std::nullopt;
};

// True when the request may only be redirected inside its own origin: it has
// a body (text or file), is marked `secret`, or carries a known credential header.
bool keeps_origin(const Request& request);

// A document read whole into memory (an API answer, a manifest, an index
// inside an archive) is refused past this many bytes, as a file read whole is.
inline constexpr std::size_t max_document_bytes = fs::max_document_bytes;
// A file streamed to disk stops at the first byte past the size its service
// announces, and past this many bytes whatever is announced (2 GiB: no
// archive or single content file comes near it).
inline constexpr std::uint64_t max_file_bytes = std::uint64_t{2} * 1024 * 1024 * 1024;

// How long a transfer may take, and how much of a body is held in memory.
struct Limits {
  std::chrono::milliseconds connect_timeout{30'000};
  std::optional<std::chrono::milliseconds> total_timeout;  // none: no limit on the whole transfer
  // A transfer that moves under `low_speed_bytes` per second for
  // `low_speed_window` fails ("operation timed out"): a server that drips a
  // few bytes a second is as stalled as a silent one. 2 KiB a second is far
  // below what a real link gives each of the pool's transfers, even sixteen
  // at once on a slow line. A transfer the pool holds back while its writer
  // catches up is not measured meanwhile.
  long low_speed_bytes = 2048;
  std::chrono::seconds low_speed_window{60};
  // A body read whole into memory is refused past this many bytes.
  std::size_t max_body = max_document_bytes;
};

struct ClientOptions {
  Limits limits;
  // Sent with every request; a request header of the same name (any case)
  // replaces the default one.
  std::vector<Header> default_headers;
};

struct Response {
  long status = 0;
  std::string url;  // after redirects
  std::vector<Header> headers;
  std::string body;  // empty for streamed downloads

  bool ok() const { return status >= 200 && status <= 299; }
  // First header of that name, compared without case.
  std::optional<std::string> header(std::string_view name) const;
};

// Called with each chunk of a streamed body; false stops the transfer.
using BodySink = std::function<bool(std::string_view chunk)>;

class Client {
 public:
  explicit Client(ClientOptions options = {});
  ~Client();
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;

  // Sends the request and reads the whole body (at most `max_body` bytes).
  std::expected<Response, Error> send(const Request& request);
  std::expected<Response, Error> get(std::string url, std::vector<Header> headers = {});
  // Sends the request and hands the body to `sink` as it arrives (no bound:
  // the sink decides).
  std::expected<Response, Error> stream(const Request& request, const BodySink& sink);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The checked-status texts: "HTTP status client error (404 Not Found) for url (URL)"
// for 4xx, "HTTP status server error (...)" for 5xx.
std::string status_error_text(long status, std::string_view url);
// A failure for a response outside 200-299, or none when it is inside.
std::optional<Error> check_status(const Response& response);
// "error decoding response body".
Error decode_error();
// "request or response body error": the head arrived, the body did not.
Error body_error();
bool is_body_error(const Error& error);

}  // namespace velmora::http
