/*
 * Turns events and call answers into scripts on the calling thread, then queues each one on the
 * GTK main loop, which runs it in the view. Failures while building or queueing are swallowed by
 * emit and settle_value, but leave settle as exceptions. The view pointer is read only inside the
 * queued callback, on the same thread as detach, so it needs no lock.
 */
#include "shell/window/page_channel.h"

#include <glib.h>

#include <utility>

#include "shell/page_script.h"

namespace velmora::shell {

namespace {

struct Delivery {
  std::shared_ptr<PageChannel> channel;
  std::string script;
};

}  // namespace

void PageChannel::emit(std::string_view event, std::string payload) {
  try {
    deliver(event_script(event, payload));
  } catch (...) {
    // A send that cannot be made is dropped; the sender goes on.
  }
}

void PageChannel::settle(std::uint64_t call_id, bridge::Outcome outcome) {
  if (!outcome) {
    deliver(settle_script(call_id, false, json::Value(outcome.error())));
    return;
  }
  deliver(json::written_then_released(
      *outcome, [call_id](const json::Value& value) { return settle_script(call_id, true, value); }));
}

void PageChannel::settle_value(std::uint64_t call_id, const json::Value& value) {
  try {
    deliver(settle_script(call_id, true, value));
  } catch (...) {
  }
}

void PageChannel::deliver(std::string script) {
  // The shared reference keeps the channel alive until the callback has run, even if the window
  // has let go of its own.
  auto* delivery = new Delivery{shared_from_this(), std::move(script)};
  g_idle_add_full(G_PRIORITY_DEFAULT, &PageChannel::run_delivery, delivery,
                  [](void* data) { delete static_cast<Delivery*>(data); });
}

int PageChannel::run_delivery(void* data) {
  auto* delivery = static_cast<Delivery*>(data);
  if (WebKitWebView* view = delivery->channel->view_)
    webkit_web_view_evaluate_javascript(view, delivery->script.c_str(),
                                        static_cast<gssize>(delivery->script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  // Removing the source also runs the destroy notify given to g_idle_add_full, which frees the
  // delivery.
  return G_SOURCE_REMOVE;
}

}  // namespace velmora::shell
