// The updater's dialog as GTK message boxes over the launcher's window.
// Called from the updater's own thread: each question or notice is shown on
// the main loop and the caller waits for the user's answer there.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "shell/updater/updater.h"

namespace velmora::shell {

class GtkUpdateDialog final : public updater::UpdateDialog {
 public:
  // `parent` gives the window to stand over, asked on the main loop each
  // time (null once it is closed: the boxes then stand alone).
  GtkUpdateDialog(std::function<GtkWindow*()> parent, updater::UpdaterConfig config);

  bool confirm(const updater::UpdateOffer& offer) override;
  void inform(const std::string& text) override;

 private:
  int show(GtkMessageType type, const std::string& text, bool question);

  std::function<GtkWindow*()> parent_;
  updater::UpdaterConfig config_;
};

}  // namespace velmora::shell
