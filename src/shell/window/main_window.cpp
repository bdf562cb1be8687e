/*
 * Hosts the embedded page in a GTK window and links it to the native core. MainWindow::open needs
 * a display, so start_gtk comes first; build then sets up the web context, content manager, view
 * and window before loading the page. Page messages enter through message_received, are checked in
 * on_message and go to the bridge or the file dialog. Answers return through a PageChannel shared
 * with the waiting callbacks and detached when the window goes. The static signal handlers recover
 * the MainWindow from their data and keep exceptions out of GLib.
 */
#include "shell/window/main_window.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <exception>
#include <utility>

#include "platform/crypto/digest.h"
#include "shell/config.h"
#include "shell/navigation_rules.h"
#include "shell/page_background.h"
#include "shell/page_script.h"
#include "shell/window/file_dialog.h"
#include "shell/window/scheme_handler.h"
#include "shell/window/script_dialog.h"
#include "shell/window_icon.h"

namespace velmora::shell {

namespace {

// A string_view need not end in a zero byte, so text is copied before its c_str() goes to a C
// function. A temporary copy lasts until the end of the full call expression.
std::string c_string(std::string_view text) { return std::string(text); }

Owned<GdkPixbuf> icon_pixbuf() {
  const auto pixels = window_icon_pixels();
  // g_bytes_new copies the pixels and the pixbuf takes its own reference to the bytes, so this
  // owner may let go on return.
  const OwnedBytes bytes(g_bytes_new(pixels.data(), pixels.size()));
  // Four 8-bit channels per pixel and no padding between rows make the row stride icon_size * 4; a
  // width of 64 would give 256 bytes.
  return Owned<GdkPixbuf>(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon_size,
                                                    icon_size, icon_size * 4));
}

void apply_settings(WebKitWebView* view) {
  // The settings object belongs to the view and is not released here.
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_default_charset(settings, "utf-8");
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
}

// The page's background from the first frame on, in the view and around it,
// instead of a light grey area until the page paints; the native dialogs
// (alerts, file chooser) take the dark theme over a dark page.
void paint_page_background(GtkWindow* window, WebKitWebView* view, const EmbeddedPage& page) {
  const auto colour = page_background(page);
  if (!colour) return;
  // Weighted brightness of channels from 0 to 1, green counting most: pure red gives 0.2126 and is
  // dark, pure green gives 0.7152 and is light.
  const bool dark = 0.2126 * colour->red + 0.7152 * colour->green + 0.0722 * colour->blue < 0.5;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  const GdkRGBA rgba{colour->red, colour->green, colour->blue, 1.0};
  webkit_web_view_set_background_color(view, &rgba);
  // GDK writes the colour in CSS syntax, such as "rgb(0,0,0)" for opaque black, so it can go
  // straight into the rule.
  const OwnedText css_colour(gdk_rgba_to_string(&rgba));
  const std::string css = std::string("window { background-color: ") + css_colour.get() + "; }";
  const Owned<GtkCssProvider> provider(gtk_css_provider_new());
  // The style context takes its own reference to the provider, so the local owner can release it.
  // A provider added this way styles this window's own context, not its children.
  if (gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr))
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                   GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The page has no use for WebKit's menu (Back, Forward, Reload in English).
gboolean no_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // TRUE marks the signal as handled, so WebKit shows no menu.
  return TRUE;
}

// The hardware code of the Tab key on the display's keymap; 0 when no key bears it.
guint16 tab_keycode(GdkDisplay* display) {
  GdkKeymapKey* raw_keys = nullptr;
  gint count = 0;
  const bool found =
      gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Tab, &raw_keys, &count);
  // Owned before the result is looked at, so the array is freed either way; its first entry is
  // read only when the count is positive.
  const OwnedArray<GdkKeymapKey> keys(raw_keys);
  return found && count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
}

// A Tab (Shift+Tab when `backward`) pressed again in the view, where WebKit
// starts it from the page's first control (its last).
void press_tab_again(GtkWidget* view, bool backward) {
  GdkDisplay* display = gtk_widget_get_display(view);
  const OwnedEvent event(gdk_event_new(GDK_KEY_PRESS));
  GdkEventKey& key = event->key;
  // Freeing the event drops a reference on its window, so the event needs one of its own; without
  // it the view's window would lose a reference it still counts on.
  if (GdkWindow* surface = gtk_widget_get_window(view)) key.window = GDK_WINDOW(g_object_ref(surface));
  key.send_event = TRUE;
  key.time = GDK_CURRENT_TIME;
  // Shift+Tab normally arrives as ISO_Left_Tab with the Shift state set, so both are set together
  // to match a real key press.
  key.keyval = backward ? GDK_KEY_ISO_Left_Tab : GDK_KEY_Tab;
  key.state = backward ? GDK_SHIFT_MASK : 0;
  key.hardware_keycode = tab_keycode(display);
  gdk_event_set_device(event.get(), gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gtk_widget_event(view, event.get());
  // The same event goes out again as the release, so the key does not seem held down.
  key.type = GDK_KEY_RELEASE;
  gtk_widget_event(view, event.get());
}

// The view is the window's only focus stop. Past the page's last control (or
// before its first) WebKit hands the focus to the window, whose own chain
// would make a Tab that focuses nothing; the focus stays in the view instead
// and the page starts over. At most once in a while, so that a page without
// any control does not hand it back and forth.
gboolean keep_focus_in_view(GtkWidget*, GtkDirectionType direction, gpointer data) {
  GtkWidget* view = GTK_WIDGET(data);
  const bool tab = direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD;
  // FALSE leaves other moves to GTK's own focus chain, including a Tab that arrives while the view
  // does not have the focus.
  if (!tab || !gtk_widget_has_focus(view)) return FALSE;
  constexpr char last_key[] = "velmora-tab-again-ms";
  const auto now = static_cast<gsize>(g_get_monotonic_time() / 1000);
  const gsize last = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(view), last_key));
  // Zero means no earlier Tab. With the last one at 10000 ms, a hand-back at 10200 is swallowed,
  // since 200 is under 500, and one at 10600 presses Tab again. TRUE in both cases keeps the focus
  // in the view.
  if (last != 0 && now - last < 500) return TRUE;
  // Stored before the key is sent, so that a hand-back caused by it, even during the call, finds
  // the new time and stops. The number is kept in the pointer itself, so there is nothing to free.
  g_object_set_data(G_OBJECT(view), last_key, GSIZE_TO_POINTER(now));
  press_tab_again(view, direction == GTK_DIR_TAB_BACKWARD);
  return TRUE;
}

}  // namespace

std::string ShellError::text() const {
  return "erreur au lancement de l'application " + c_string(config::shell_name) + ": " + cause;
}

std::expected<void, ShellError> start_gtk() {
  // The names are set before GTK starts, so that its initialisation already sees them.
  g_set_prgname("velmora-launcher");
  g_set_application_name(c_string(config::product_name).c_str());
  GError* raw_error = nullptr;
  if (gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &raw_error)) return {};
  const OwnedError error(raw_error);
  // The fixed text covers a failure that fills in no GError.
  std::string cause = error ? error->message : "impossible d'ouvrir l'affichage";
  if (const char* display = gdk_get_display_arg_name()) cause += std::string(" ") + display;
  return std::unexpected(ShellError{cause});
}

void open_with_system(const std::string& uri) {
  GError* raw_error = nullptr;
  g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw_error);
  // A failed launch is not reported; the owner is there to free the error.
  const OwnedError error(raw_error);
}

MainWindow::MainWindow(bridge::Bridge& bridge, WindowOptions options)
    : bridge_(bridge), options_(std::move(options)), token_(crypto::to_hex(crypto::random_bytes(16))) {}

std::expected<std::unique_ptr<MainWindow>, ShellError> MainWindow::open(bridge::Bridge& bridge,
                                                                        const EmbeddedPage& page,
                                                                        WindowOptions options) {
  // Checked before any widget is made, as GTK cannot create one without a display.
  if (gdk_display_get_default() == nullptr) return std::unexpected(ShellError{"aucun affichage"});
  std::unique_ptr<MainWindow> window(new MainWindow(bridge, std::move(options)));
  // 16 random bytes make 32 hex digits; another length means the token is not usable. The window
  // is then not built, as messages from the page are read against this token.
  if (window->token_.size() != 32) return std::unexpected(ShellError{"aléa indisponible"});
  window->build(page);
  return window;
}

void MainWindow::build(const EmbeddedPage& page) {
  // An ephemeral data manager keeps website data out of permanent storage. The context holds its
  // own reference, so this owner can end with build.
  const Owned<WebKitWebsiteDataManager> data(webkit_website_data_manager_new_ephemeral());
  context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  register_page_scheme(context_.get(), page);

  content_.reset(webkit_user_content_manager_new());
  const std::string handler = c_string(message_handler);
  // Connected before the handler name is registered, so that no message can arrive unheard. The
  // signal's detail must be the same name as the one registered below.
  g_signal_connect(content_.get(), ("script-message-received::" + handler).c_str(),
                   G_CALLBACK(message_received), this);
  webkit_user_content_manager_register_script_message_handler(content_.get(), handler.c_str());
  // The script carries the token, so it goes only to the top frame of addresses under the origin.
  // It runs at document start, before the page's own scripts; the list must end with a null.
  const std::string origin_pattern = c_string(config::origin) + "*";
  const gchar* allow_list[] = {origin_pattern.c_str(), nullptr};
  const OwnedUserScript script(
      webkit_user_script_new(bridge_script(token_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
  webkit_user_content_manager_add_script(content_.get(), script.get());

  // The context and content manager can be set only at construction, hence g_object_new. The view
  // starts with a floating reference, which the window takes in gtk_container_add; destroying the
  // window then destroys the view.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                       "user-content-manager", content_.get(), nullptr));
  apply_settings(view_);
  channel_ = std::make_shared<PageChannel>(view_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(decide_policy), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(no_context_menu), nullptr);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, c_string(config::window_title).c_str());
  gtk_window_set_role(window_, c_string(config::window_label).c_str());
  gtk_window_set_default_size(window_, config::window_width, config::window_height);
  gtk_window_set_icon(window_, icon_pixbuf().get());
  paint_page_background(window_, view_, page);
  answer_script_dialogs(view_, window_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // This handler gets the view as its data, not this object as the others here do.
  g_signal_connect(window_, "focus", G_CALLBACK(keep_focus_in_view), view_);
  g_signal_connect(window_, "destroy", G_CALLBACK(destroyed), this);

  // Loading comes after the scheme, script, policy handler and script dialogs are in place,
  // because the page may need them from its first moment.
  webkit_web_view_load_uri(view_, c_string(config::start_url).c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
}

MainWindow::~MainWindow() {
  if (window_ != nullptr) {
    // Disconnected first, so that destroying the window does not call on_destroyed, and through it
    // on_closed, on an object being torn down. After a close by the user window_ is already null
    // and this block is skipped.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  // The members then release the content manager, then the web context.
  if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
  // Waiting callbacks can keep the channel alive longer than this object, so it is cut off from
  // the view here. It is still empty when open gave up before build.
  if (channel_) channel_->detach();
}

void MainWindow::on_message(const std::string& text) {
  // Only the page's own document may speak to the core.
  const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  if (uri == nullptr || !std::string_view(uri).starts_with(config::origin)) return;
  // A text that cannot be read with this window's token is dropped, and the page gets no answer.
  auto message = read_page_message(text, token_);
  if (!message) return;
  const std::uint64_t id = message->id;
  // The callbacks hold the channel and not `this`, so an answer that comes after the window is
  // gone meets a detached channel instead of a destroyed object.
  std::shared_ptr<PageChannel> channel = channel_;
  // The file dialog needs the parent window, so it is handled here and does not go through the
  // bridge.
  if (message->kind == PageMessage::Kind::dialog) {
    open_file_dialog(window_, read_file_dialog_options(message->arguments),
                     [channel, id](std::optional<std::string> path) {
                       channel->settle_value(id, path ? json::Value(*path) : json::Value(nullptr));
                     });
    return;
  }
  bridge_.dispatch(message->name, message->arguments, channel_,
                   [channel, id](bridge::Outcome outcome) { channel->settle(id, std::move(outcome)); });
}

bool MainWindow::on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  // Returning false leaves other decisions, such as those about a response, to WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return false;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri != nullptr ? uri : "";
  // Each case settles the decision itself and returns true, which stops WebKit from applying its
  // default. A missing address is judged as empty text.
  switch (judge_navigation(target, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
    case Navigation::allow:
      webkit_policy_decision_use(decision);
      return true;
    case Navigation::open_outside:
      webkit_policy_decision_ignore(decision);
      if (options_.open_link) options_.open_link(target);
      return true;
    case Navigation::refuse:
      webkit_policy_decision_ignore(decision);
      if (options_.on_refused) options_.on_refused(target);
      return true;
  }
  return false;
}

void MainWindow::on_destroyed() {
  // The view goes with its window, so the channel is detached and both pointers are cleared:
  // on_message then finds no view, and the destructor does not destroy the window twice. on_closed
  // runs last and so sees this state.
  channel_->detach();
  window_ = nullptr;
  view_ = nullptr;
  if (options_.on_closed) options_.on_closed();
}

void MainWindow::message_received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  try {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Values of other types are dropped, not converted. The value belongs to the result and is not
    // released here, while the text made from it is ours to free.
    if (!jsc_value_is_string(value)) return;
    const OwnedText text(jsc_value_to_string(value));
    const std::string message = text ? text.get() : "";
    static_cast<MainWindow*>(self)->on_message(message);
  } catch (...) {
    // Nothing may cross back into GLib; the call is dropped.
  }
}

gboolean MainWindow::decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) {
  try {
    return static_cast<MainWindow*>(self)->on_decide_policy(decision, type) ? TRUE : FALSE;
  } catch (...) {
    // After an exception the navigation is refused; returning FALSE instead would let WebKit's
    // default go ahead with it.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
}

void MainWindow::destroyed(GtkWidget*, gpointer self) {
  // An exception from on_closed ends here, after the pointers have been cleared.
  try {
    static_cast<MainWindow*>(self)->on_destroyed();
  } catch (...) {
  }
}

}  // namespace velmora::shell
