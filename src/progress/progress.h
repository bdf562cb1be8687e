// Progress texts of long work, sent on the page's "download-progress" event.
//
// The sender never waits for the page and never learns whether anyone listened:
// a failed send is ignored.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace velmora::progress {

inline constexpr std::string_view event_name = "download-progress";

// Where events go: the window delivers them to the page; tests record them.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Sends `event` with one text payload to every window; never throws.
  virtual void emit(std::string_view event, std::string payload) = 0;
};

// The calling window's handle that long work reports through; may be null
// (nothing is sent then).
using Window = std::shared_ptr<EventSink>;

// Sends one French text on "download-progress"; the outcome is ignored.
void emit(const Window& window, std::string_view text);

}  // namespace velmora::progress
