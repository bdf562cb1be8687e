// What the single client and the transfer pool share: how a libcurl easy
// handle is set up for one request, how the head is followed, and how a
// failure becomes one of the HTTP layer's texts.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/http/client.h"

namespace velmora::http::detail {

// Makes libcurl's global state ready once per process.
void ensure_curl_ready();

// The "builder error" of a URL that is not an absolute http or https address.
std::optional<Error> refuse_url(const std::string& url);

// Per-request state the libcurl callbacks fill in.
struct TransferState {
  std::string url;                // as requested
  long status = 0;                // of the final head, once complete
  bool head_complete = false;     // the head of the answer that carries the body arrived
  std::vector<Header> headers;    // of the latest head
  std::string body;               // when no sink is set
  const BodySink* sink = nullptr;
  bool sink_stopped = false;
};

// Owns the header list of one request.
struct HeaderList {
  curl_slist* list = nullptr;
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_slist_free_all(list); }
};

// Sets every option of one request on `handle` (after curl_easy_reset).
void configure(CURL* handle, const Request& request, TransferState& state, HeaderList& headers);

// The text of a failed transfer.
Error failure(CURL* handle, CURLcode code, const TransferState& state);

// The response once the transfer ended well.
Response response_of(CURL* handle, TransferState& state);

}  // namespace velmora::http::detail
