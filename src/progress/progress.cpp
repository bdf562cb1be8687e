#include "progress/progress.h"

#include <string>

namespace velmora {

void emit_progress(const Window& window, std::string_view text) {
  if (!window) return;
  try {
    window->emit(progress_event, std::string(text));
  } catch (...) {
    // A send that fails (the window closing) is dropped; the work goes on.
  }
}

}  // namespace velmora
