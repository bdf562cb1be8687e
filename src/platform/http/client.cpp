/*
 * Sends HTTP requests over one libcurl easy handle that lives as long as the client. send, get and
 * stream all end in Impl::run, which resets the handle, configures it, performs the transfer and
 * builds either a Response or an Error. An easy handle must not be used by two threads at once, so
 * a client carries one request at a time.
 */
#include "platform/http/client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include "platform/http/curl_transfer.h"

namespace velmora::http {

struct Client::Impl {
  CURL* handle = nullptr;
  ClientOptions options;
  explicit Impl(ClientOptions chosen) : options(std::move(chosen)) {
    detail::ensure_curl_ready();
    handle = curl_easy_init();
  }
  ~Impl() {
    if (handle) curl_easy_cleanup(handle);
  }

  std::expected<Response, Error> run(const Request& request, const BodySink* sink) {
    if (!handle) return std::unexpected(Error{"builder error"});
    // Reset keeps the handle's connection cache: the same client reuses its connections.
    curl_easy_reset(handle);
    // `state` and `headers` are given to configure and must stay alive until the transfer is over
    // and its result is built, so they are locals of this whole call.
    detail::TransferState state;
    state.sink = sink;
    detail::HeaderList headers;
    if (auto refusal = detail::configure(handle, request, options, state, headers))
      return std::unexpected(*refusal);
    CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) return std::unexpected(detail::failure(handle, code, state));
    return detail::response_of(handle, state);
  }
};

Client::Client(ClientOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
// Defaulted here and not in a header, because destroying the unique_ptr needs the complete Impl. A
// moved-from client has no Impl and must not send.
Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

std::expected<Response, Error> Client::send(const Request& request) { return impl_->run(request, nullptr); }

std::expected<Response, Error> Client::get(std::string url, std::vector<Header> headers) {
  Request request;
  request.url = std::move(url);
  request.headers = std::move(headers);
  return send(request);
}

std::expected<Response, Error> Client::stream(const Request& request, const BodySink& sink) {
  return impl_->run(request, &sink);
}

using detail::same_name;

// The first matching header wins when a name occurs more than once.
std::optional<std::string> Response::header(std::string_view name) const {
  auto found = std::find_if(headers.begin(), headers.end(),
                            [name](const Header& h) { return same_name(h.first, name); });
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

// True once a request carries a secret, a body, a body file or one of the listed headers. One with
// only an Accept header gives false; adding Cookie makes it true, whatever its value.
bool keeps_origin(const Request& request) {
  static constexpr std::string_view credentials[] = {"authorization", "proxy-authorization", "cookie",
                                                     "x-api-key"};
  if (request.secret || !request.body.empty() || request.body_file) return true;
  return std::any_of(request.headers.begin(), request.headers.end(), [](const Header& header) {
    return std::any_of(std::begin(credentials), std::end(credentials),
                       [&](std::string_view name) { return same_name(header.first, name); });
  });
}

}  // namespace velmora::http
