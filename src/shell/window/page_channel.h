// The way back into the page: answers to calls and events, from any thread.
//
// Every delivery is handed to the GTK main loop (in the order it was made)
// and run there as a script in the page's top frame. Once the window is gone
// deliveries are dropped silently.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/command.h"
#include "progress/progress.h"

namespace velmora::shell {

class PageChannel final : public progress::EventSink, public std::enable_shared_from_this<PageChannel> {
 public:
  explicit PageChannel(WebKitWebView* view) : view_(view) {}

  // Any thread; never throws.
  void emit(std::string_view event, std::string payload) override;
  void settle_value(std::uint64_t call_id, const json::Value& value);
  // Any thread; throws, having sent nothing, when the outcome cannot be made
  // into the page's script (bridge::Answer): the bridge then answers the
  // failure. The outcome's value is released (json.h) once its script is
  // made.
  void settle(std::uint64_t call_id, bridge::Outcome outcome);

  // Main thread, when the view is destroyed.
  void detach() { view_ = nullptr; }

 private:
  void deliver(std::string script);
  static int run_delivery(void* data);

  WebKitWebView* view_;  // touched on the main thread only
};

}  // namespace velmora::shell
