// One request of the chain and the reading of its reply, as AuthError sees it.
#pragma once

#include <expected>
#include <string_view>

#include "auth/auth_error.h"
#include "platform/http/client.h"
#include "platform/json/json.h"

namespace velmora::auth {

// Sends through `client`; a transport failure becomes AuthError::Network with
// the HTTP layer's own text (which never holds a body or a header value).
std::expected<http::Response, AuthError> send(http::Client& client, const http::Request& request);

// A reply body read as a record; the reader's detail is dropped so that no
// part of the body reaches a text.
template <class T>
std::expected<T, AuthError> read_reply(const json::Result<T>& decoded) {
  if (!decoded) return std::unexpected(AuthError::decoding());
  return *decoded;
}

// Sends and reads the reply as a record whatever its status.
template <class T, class Decoder>
std::expected<T, AuthError> exchange(http::Client& client, const http::Request& request, Decoder decode) {
  auto response = send(client, request);
  if (!response) return std::unexpected(response.error());
  return read_reply<T>(decode(response->body));
}

}  // namespace velmora::auth
