#include "progress/progress.h"

#include <string>

namespace velmora::progress {

void emit(const Window& window, std::string_view text) {
  if (!window) return;
  try {
    window->emit(event_name, std::string(text));
  } catch (...) {
    // A send that fails (the window closing) is dropped; the work goes on.
  }
}

}  // namespace velmora::progress
