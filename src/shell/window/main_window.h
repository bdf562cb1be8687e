// The launcher's one window: a GTK window holding one WebKitGTK view on the
// embedded page (velmora://app/index.html), with the injected `velmora`
// object wired to the command bridge.
//
// - Calls from the page reach `bridge.dispatch` on the main thread; their
//   answers, and every event sent through `events()`, come back through the
//   main loop from any thread.
// - Messages are taken only from the injected script of the top frame on our
//   own origin (a per-window token, and the view's address is checked).
// - Navigation follows shell/navigation_rules.h; allowed links go to
//   `open_link`.
// - Website data is kept in memory only: the page stores nothing on disk.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "bridge/command.h"
#include "progress/progress.h"
#include "shell/assets/asset_table.h"
#include "shell/links.h"
#include "shell/window/glib_owned.h"
#include "shell/window/page_channel.h"

namespace velmora::shell {

struct ShellError {
  std::string cause;
  // "erreur au lancement de l'application webkitgtk: {cause}"
  std::string text() const;
};

// Connects to the display; the shell's first step.
std::expected<void, ShellError> start_gtk();

// Hands `uri` to the system's default handler (ignored when it has none).
void open_with_system(const std::string& uri);

struct WindowOptions {
  LinkOpener open_link = open_with_system;
  std::function<void()> on_closed;  // after the window is destroyed
  // Told each refused navigation (lets tests wait for the refusal).
  std::function<void(const std::string& uri)> on_refused;
};

class MainWindow {
 public:
  // Opens the window on the start page; `bridge` and `page` must outlive it.
  static std::expected<std::unique_ptr<MainWindow>, ShellError> open(bridge::Bridge& bridge,
                                                                     const EmbeddedPage& page,
                                                                     WindowOptions options);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWindow* window() const { return window_; }  // null once destroyed
  WebKitWebView* view() const { return view_; }
  // Where long work sends its progress; stays valid after the window is gone.
  progress::Window events() const { return channel_; }

 private:
  MainWindow(bridge::Bridge& bridge, WindowOptions options);
  void build(const EmbeddedPage& page);
  void on_message(const std::string& text);
  bool on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void on_destroyed();

  static void message_received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer self);
  static void destroyed(GtkWidget*, gpointer self);

  bridge::Bridge& bridge_;
  WindowOptions options_;
  std::string token_;
  // Released in reverse order: the content manager before the context.
  Owned<WebKitWebContext> context_;
  Owned<WebKitUserContentManager> content_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::shared_ptr<PageChannel> channel_;
};

}  // namespace velmora::shell
