#include "platform/http/client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include "platform/http/curl_transfer.h"

namespace velmora::http {

struct Client::Impl {
  CURL* handle = nullptr;
  Impl() {
    detail::ensure_curl_ready();
    handle = curl_easy_init();
  }
  ~Impl() {
    if (handle) curl_easy_cleanup(handle);
  }

  std::expected<Response, Error> run(const Request& request, const BodySink* sink) {
    if (!handle) return std::unexpected(Error{"builder error"});
    if (auto refusal = detail::refuse_url(request.url)) return std::unexpected(*refusal);
    // Reset keeps the handle's connection cache: the same client reuses its connections.
    curl_easy_reset(handle);
    detail::TransferState state;
    state.sink = sink;
    detail::HeaderList headers;
    detail::configure(handle, request, state, headers);
    CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) return std::unexpected(detail::failure(handle, code, state));
    return detail::response_of(handle, state);
  }
};

Client::Client() : impl_(std::make_unique<Impl>()) {}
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

std::optional<std::string> Response::header(std::string_view name) const {
  auto same = [name](const Header& header) {
    return std::equal(header.first.begin(), header.first.end(), name.begin(), name.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b)); });
  };
  auto found = std::find_if(headers.begin(), headers.end(), same);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

}  // namespace velmora::http
