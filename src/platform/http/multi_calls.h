// The libcurl calls the transfer pool drives its multi handle with. They
// are a value of their own so that a test can make them fail: libcurl offers
// no other way to break a live multi handle on purpose.
#pragma once

#include <curl/curl.h>

#include <functional>

namespace velmora::http::detail {

struct MultiCalls {
  // curl_multi_add_handle: puts a configured transfer on the handle.
  std::function<CURLMcode(CURLM* multi, CURL* handle)> add = curl_multi_add_handle;
  // curl_multi_perform: advances every transfer on the handle.
  std::function<CURLMcode(CURLM* multi, int* running)> perform = curl_multi_perform;
  // curl_multi_poll without extra descriptors: waits for an event, a wakeup
  // or `timeout_ms`.
  std::function<CURLMcode(CURLM* multi, int timeout_ms)> poll = [](CURLM* multi, int timeout_ms) {
    return curl_multi_poll(multi, nullptr, 0, timeout_ms, nullptr);
  };
};

}  // namespace velmora::http::detail
