// What the single client and the transfer pool share: how a libcurl easy
// handle is set up for one request, how the head is followed, and how a
// failure becomes one of the HTTP layer's texts.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/client.h"

namespace velmora::http::detail {

// Makes libcurl's global state ready once per process.
void ensure_curl_ready();

// The refusal of a URL that is not an absolute http or https address:
// "adresse non prise en charge (URL)" when it names another scheme, else
// "builder error".
std::optional<Error> refuse_url(const std::string& url);

// "response body too large (over N bytes) for url (URL)".
std::string body_too_large_text(std::uint64_t limit, std::string_view url);

// Header names compare without regard to case.
bool same_name(std::string_view a, std::string_view b);

// The "builder error" of a header name or value holding CR, LF or NUL.
std::optional<Error> refuse_headers(const std::vector<Header>& headers);

// What a body's receiver did with a chunk: took it, asks for it again later
// (the transfer pauses until resumed), or stops the transfer.
enum class Intake { taken, paused, stopped };
using Receiver = std::function<Intake(std::string_view chunk)>;

// Per-request state the libcurl callbacks fill in.
struct TransferState {
  CURL* handle = nullptr;
  std::string url;           // as requested
  bool keep_origin = false;  // a redirect to another origin is refused
  bool redirect_refused = false;
  std::size_t max_body = 0;  // for a body kept in memory
  bool too_large = false;
  long status = 0;              // of the final head, once complete
  bool head_complete = false;   // the head of the answer that carries the body arrived
  std::vector<Header> headers;  // of the latest head
  std::string body;             // when no sink is set
  const BodySink* sink = nullptr;
  const Receiver* receiver = nullptr;  // in place of `sink`: one that may pause the transfer
  bool sink_stopped = false;
  bool paused = false;              // by the receiver, until the transfer is resumed
  std::optional<FileBody> upload;   // a body read from a file as it is sent
  std::uint64_t upload_offset = 0;  // where the next piece of it starts
};

// Owns the header list of one request.
struct HeaderList {
  curl_slist* list = nullptr;
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_slist_free_all(list); }
};

// Sets every option of one request on `handle` (after curl_easy_reset);
// a "builder error" when the URL or a header (the defaults included) is refused.
std::optional<Error> configure(CURL* handle, const Request& request, const ClientOptions& options,
                               TransferState& state, HeaderList& headers);

// The text of a failed transfer.
Error failure(CURL* handle, CURLcode code, const TransferState& state);

// The response once the transfer ended well.
Response response_of(CURL* handle, TransferState& state);

}  // namespace velmora::http::detail
