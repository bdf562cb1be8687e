// The real window, the real page and the real core under a virtual display.
// The cases share one window and run in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "progress/progress.h"
#include "shell/config.h"
#include "shell/page_background.h"
#include "window_harness.h"

namespace velmora::shell {
namespace {

test::WindowHarness& harness() { return test::WindowHarness::get(); }

// For scripts that return JSON text. A script that threw gives an empty string, on which parse
// throws and ends the test.
nlohmann::json run_json(const std::string& body) { return nlohmann::json::parse(harness().run(body)); }

TEST(Window, OpensTitledWithItsIconOnTheEmbeddedPage) {
  GtkWindow* window = harness().window().window();
  EXPECT_STREQ(gtk_window_get_title(window), "Velmora Launcher");
  int width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  EXPECT_EQ(width, 900);
  EXPECT_EQ(height, 600);
  GdkPixbuf* icon = gtk_window_get_icon(window);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
  EXPECT_STREQ(webkit_web_view_get_uri(harness().window().view()), "velmora://app/index.html");
  // The page is examined from inside: csp tells whether it carries a policy meta tag, and a
  // missing function would show as "undefined" instead of "function".
  auto page = run_json(
      "return JSON.stringify({ csp: document.querySelector('meta[http-equiv=\"Content-Security-Policy\" i]') "
      "!== null,"
      " object: typeof window.velmora, invoke: typeof velmora.invoke, listen: typeof velmora.listen,"
      " dialog: typeof velmora.openFileDialog });");
  EXPECT_EQ(page, (nlohmann::json{{"csp", false},
                                  {"object", "object"},
                                  {"invoke", "function"},
                                  {"listen", "function"},
                                  {"dialog", "function"}}));
}

struct Snapshot {
  bool done = false;
  cairo_surface_t* surface = nullptr;
};

// Called from the main loop. On failure the surface stays null but done is still set, so the wait
// ends and the test's assertion reports it.
void snapshot_taken(GObject* view, GAsyncResult* result, gpointer data) {
  auto* snapshot = static_cast<Snapshot*>(data);
  snapshot->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  snapshot->done = true;
}

TEST(Window, ScreenshotIsWrittenAsAnArtefact) {
  // The callback writes through this stack address, so the test must not return before done is
  // set.
  Snapshot snapshot;
  webkit_web_view_get_snapshot(harness().window().view(), WEBKIT_SNAPSHOT_REGION_VISIBLE,
                               WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, snapshot_taken, &snapshot);
  harness().pump_until([&] { return snapshot.done; });
  ASSERT_NE(snapshot.surface, nullptr);
  std::filesystem::create_directories(VELMORA_ARTIFACTS_DIR);
  const std::string file = std::string(VELMORA_ARTIFACTS_DIR) + "/shell-window.png";
  ASSERT_EQ(cairo_surface_write_to_png(snapshot.surface, file.c_str()), CAIRO_STATUS_SUCCESS);
  GtkAllocation allocation;
  gtk_widget_get_allocation(GTK_WIDGET(harness().window().view()), &allocation);
  // The picture is read back from disk, so the size check covers the file and not just the surface
  // in memory.
  GdkPixbuf* written = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(written), allocation.width);
  EXPECT_EQ(gdk_pixbuf_get_height(written), allocation.height);
  g_object_unref(written);
  cairo_surface_destroy(snapshot.surface);
}

// Relies on the fresh folders holding no profile, and on no earlier case having created one.
TEST(Window, InvokeSettlesWithTheCommandsValueOrItsPlainText) {
  EXPECT_EQ(harness().run("return JSON.stringify(await velmora.invoke('list_profiles'));"), "[]");
  EXPECT_EQ(harness().run("return JSON.stringify(await velmora.invoke('get_active_profile'));"), "null");
  const std::pair<const char*, const char*> rejections[] = {
      {"velmora.invoke('nope')", "command nope not found"},
      {"velmora.invoke('List_profiles', {})", "command List_profiles not found"},
      {"velmora.invoke('set_active_profile', {})",
       "invalid args `id` for command `set_active_profile`: command set_active_profile missing required key "
       "id"},
  };
  // The promise rejects with a plain string, not an Error object, hence the typeof in the answer.
  // For 'nope' the pair is "string" and "command nope not found"; a call that succeeds gives the
  // single element "resolved" and fails the comparison. The second entry shows that command names
  // are case-sensitive.
  for (const auto& [call, text] : rejections) {
    auto outcome = run_json(std::string("try { await ") + call +
                            "; return JSON.stringify(['resolved']); }"
                            " catch (e) { return JSON.stringify([typeof e, e]); }");
    EXPECT_EQ(outcome, (nlohmann::json{"string", text})) << call;
  }
}

// Posts the same message three ways, as text without a token, as text with a token field added by
// the script, and as an object instead of text. Had one been carried out, create_offline_profile
// would have added a profile and the list below would not be empty.
TEST(Window, MessagesWithoutTheWindowTokenAreDropped) {
  harness().run(
      "const channel = window.webkit.messageHandlers.velmora;"
      "const forged = { kind: 'invoke', id: 9999, name: 'create_offline_profile', args: JSON.stringify({ "
      "username: "
      "'intrus' }) };"
      "channel.postMessage(JSON.stringify(forged));"
      "channel.postMessage(JSON.stringify(Object.assign({ token: '0'.repeat(32) }, forged)));"
      "channel.postMessage(forged);"
      "return 'sent';");
  // Messages are handled in order: once this call is answered the forged ones were seen.
  EXPECT_EQ(harness().run("return JSON.stringify(await velmora.invoke('list_profiles'));"), "[]");
}

TEST(Window, ProgressReachesEveryListenerUnchangedAndStopsAfterUnlisten) {
  // Gathers what is easily damaged on the way into a script: accents, quotes, backslashes, a
  // newline and the line separator U+2028; the second text has U+2029 and an apostrophe. The
  // literal is split because a hex escape swallows the hex digits that follow it, such as the c of
  // "chargement" and the f of "fin".
  const std::string first =
      "T\xC3\xA9l\xC3\xA9"
      "chargement \"1.20.1\" \\ C:\\jeux\nligne 2\xE2\x80\xA8"
      "fin";
  const std::string second = "apr\xC3\xA8s \xE2\x80\xA9 l'arr\xC3\xAAt";
  // Listener b is the witness: it resolves one promise at its first event and another at its
  // second. Both promises are made in this same script, so their resolving functions exist before
  // an event is emitted.
  EXPECT_EQ(harness().run("window.__seen = { a: [], b: [] };"
                          "window.__unlistenA = velmora.listen('download-progress', p => __seen.a.push(p));"
                          "velmora.listen('download-progress', p => { __seen.b.push(p); if (__seen.b.length "
                          "=== 1) __firstDone();"
                          " if (__seen.b.length === 2) __secondDone(); });"
                          "window.__first = new Promise(r => window.__firstDone = r);"
                          "window.__second = new Promise(r => window.__secondDone = r);"
                          "return typeof __unlistenA;"),
            "function");
  const progress::Window events = harness().window().events();
  // Emits from another thread, as a running command may. The join only shows that emit returned,
  // not that the page got the text, so the script awaits the promise.
  std::thread([&] { progress::emit(events, first); }).join();
  harness().run("await __first; __unlistenA(); return 'ok';");
  // By the time this one is sent, a has been removed, so it may reach b only.
  std::thread([&] { progress::emit(events, second); }).join();
  auto seen = run_json("await __second; return JSON.stringify(__seen);");
  // Braces around a single string build an array of one element, not a string.
  EXPECT_EQ(seen["a"], (nlohmann::json{first}));
  EXPECT_EQ(seen["b"], (nlohmann::json{first, second}));
}

TEST(Window, NavigationToAnotherOriginIsRefused) {
  // The harness keeps its records across cases, so what earlier ones left is cleared first.
  harness().refused.clear();
  harness().run("window.__marker = 42; location.href = 'https://example.com/elsewhere'; return 'asked';");
  // The script returns before the navigation is decided; the refusal arrives later through the
  // main loop.
  harness().pump_until([] { return !harness().refused.empty(); });
  EXPECT_EQ(harness().refused, std::vector<std::string>{"https://example.com/elsewhere"});
  // The marker lives in the page's window object, so reading 42 again shows that the document was
  // neither replaced nor reloaded.
  EXPECT_EQ(harness().run("return window.__marker + ' ' + location.href;"), "42 velmora://app/index.html");
  EXPECT_STREQ(webkit_web_view_get_uri(harness().window().view()), "velmora://app/index.html");
}

TEST(Window, NewWindowLinksGoToTheOpenerOnlyWhenAllowed) {
  harness().refused.clear();
  harness().opened_links.clear();
  // The allowed link is clicked last. The page's own address is refused here too, because it is
  // asked for as a new window.
  harness().run(
      "for (const href of ['ftp://example.com/file', 'velmora://app/index.html', "
      "'https://github.com/settings/tokens']) {"
      "  const link = document.createElement('a'); link.href = href; link.target = '_blank';"
      "  link.textContent = href; document.body.appendChild(link); link.click(); link.remove(); }"
      "return 'clicked';");
  // Once the last link has reached the opener, the two before it are expected among the refused,
  // so one wait serves all three.
  harness().pump_until([] { return !harness().opened_links.empty(); });
  EXPECT_EQ(harness().opened_links, std::vector<std::string>{"https://github.com/settings/tokens"});
  EXPECT_EQ(harness().refused,
            (std::vector<std::string>{"ftp://example.com/file", "velmora://app/index.html"}));
  EXPECT_STREQ(webkit_web_view_get_uri(harness().window().view()), "velmora://app/index.html");
}

// The shown message dialog over the window, if any.
GtkMessageDialog* shown_message_dialog() {
  GtkMessageDialog* found = nullptr;
  // The caller owns the list but not the windows in it, so only the list is freed.
  GList* windows = gtk_window_list_toplevels();
  for (GList* at = windows; at != nullptr; at = at->next) {
    // A dialog can exist before it is on screen; testing for mapped makes callers wait until it is
    // shown.
    if (GTK_IS_MESSAGE_DIALOG(at->data) && gtk_widget_get_mapped(GTK_WIDGET(at->data)))
      found = GTK_MESSAGE_DIALOG(at->data);
  }
  g_list_free(windows);
  return found;
}

std::string dialog_text(GtkMessageDialog* dialog) {
  gchar* text = nullptr;
  // g_object_get hands over a copy of the string, which is freed below.
  g_object_get(dialog, "text", &text, nullptr);
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

// The labels of the dialog's buttons, in order.
std::vector<std::string> button_labels(GtkMessageDialog* dialog) {
  std::vector<std::string> labels;
  GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  if (ok == nullptr) return labels;
  // The button row is reached as the parent of the OK button; without such a button the list stays
  // empty.
  GList* buttons = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(ok)));
  for (GList* at = buttons; at != nullptr; at = at->next)
    if (GTK_IS_BUTTON(at->data)) labels.emplace_back(gtk_button_get_label(GTK_BUTTON(at->data)));
  g_list_free(buttons);
  return labels;
}

// The whole screen (the window with the dialog over it) as a picture.
void capture_screen(const std::string& name) {
  while (gtk_events_pending()) gtk_main_iteration();
  // A snapshot of the view would hold the page alone; the root window also shows what lies over
  // it.
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* screen =
      gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  // Leaves only this helper when it fails; the calling test goes on.
  ASSERT_NE(screen, nullptr);
  std::filesystem::create_directories(VELMORA_ARTIFACTS_DIR);
  const std::string file = std::string(VELMORA_ARTIFACTS_DIR) + "/" + name;
  EXPECT_TRUE(gdk_pixbuf_save(screen, file.c_str(), "png", nullptr, nullptr)) << file;
  g_object_unref(screen);
}

TEST(Window, AlertIsTheLaunchersOwnDialogAndThePageWaitsForIt) {
  // Uses start and not run: the script is held until the dialog is answered, and run would wait
  // without giving the test a chance to answer.
  auto alert = harness().start(
      "alert(\"Crée ou sélectionne d'abord un profil dans l'onglet Profils.\"); return 'fermée';");
  GtkMessageDialog* dialog = nullptr;
  harness().pump_until([&] { return (dialog = shown_message_dialog()) != nullptr; });
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Velmora Launcher");
  EXPECT_EQ(dialog_text(dialog), "Crée ou sélectionne d'abord un profil dans l'onglet Profils.");
  EXPECT_EQ(button_labels(dialog), std::vector<std::string>{"OK"});
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), harness().window().window());
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  gboolean dark = FALSE;  // over the dark page, not a light box
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  EXPECT_TRUE(dark);
  capture_screen("shell-alert.png");
  // Still held, although capture_screen has just processed the pending events.
  EXPECT_FALSE(alert->done);
  // Stands for a press on the button with that response.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  harness().pump_until([&] { return alert->done; });
  EXPECT_EQ(alert->result, "fermée");
  EXPECT_EQ(shown_message_dialog(), nullptr);
}

// Closing the dialog (GTK_RESPONSE_DELETE_EVENT) counts as a refusal, like Cancel. An accepted
// prompt gives back its untouched default, "Steve". String() turns the null of a cancelled prompt
// into the text "null", which stays distinct from an empty answer.
TEST(Window, ConfirmAndPromptAnswerWhatWasChosen) {
  struct Case {
    std::string script;
    int response;
    std::vector<std::string> buttons;
    std::string result;
  };
  const Case cases[] = {
      {"return String(confirm('Supprimer ?'));", GTK_RESPONSE_OK, {"Annuler", "OK"}, "true"},
      {"return String(confirm('Supprimer ?'));", GTK_RESPONSE_CANCEL, {"Annuler", "OK"}, "false"},
      {"return String(confirm('Supprimer ?'));", GTK_RESPONSE_DELETE_EVENT, {"Annuler", "OK"}, "false"},
      {"return String(prompt('Nom ?', 'Steve'));", GTK_RESPONSE_OK, {"Annuler", "OK"}, "Steve"},
      {"return String(prompt('Nom ?', 'Steve'));", GTK_RESPONSE_CANCEL, {"Annuler", "OK"}, "null"},
  };
  for (const Case& c : cases) {
    auto script = harness().start(c.script);
    GtkMessageDialog* dialog = nullptr;
    harness().pump_until([&] { return (dialog = shown_message_dialog()) != nullptr; });
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Velmora Launcher") << c.script;
    EXPECT_EQ(button_labels(dialog), c.buttons) << c.script;
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    // Without this wait the next round could find the dialog of this one instead of its own.
    harness().pump_until([&] { return script->done; });
    EXPECT_EQ(script->result, c.result) << c.script << " " << c.response;
  }
}

TEST(Window, PageBackgroundFromTheFirstFrameAndNoContextMenu) {
  // The expected colour is read from the page itself, so a new page background needs no change
  // here.
  const auto colour = page_background(embedded_page());
  ASSERT_TRUE(colour.has_value());
  GdkRGBA view{};
  webkit_web_view_get_background_color(harness().window().view(), &view);
  EXPECT_NEAR(view.red, colour->red, 1e-6);
  EXPECT_NEAR(view.green, colour->green, 1e-6);
  EXPECT_NEAR(view.blue, colour->blue, 1e-6);
  EXPECT_EQ(view.alpha, 1.0);
  GdkRGBA* window = nullptr;
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(harness().window().window()));
  // Allocates the colour it gives back, hence the free below.
  gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &window, nullptr);
  ASSERT_NE(window, nullptr);
  // The tolerance is wider than for the view, yet still finer than one step of an 8-bit channel,
  // about 0.0039.
  EXPECT_NEAR(window->red, colour->red, 1e-3);
  EXPECT_NEAR(window->green, colour->green, 1e-3);
  EXPECT_NEAR(window->blue, colour->blue, 1e-3);
  gdk_rgba_free(window);

  // A right click asks the view for its menu; the shell answers that it was handled, with nothing shown.
  WebKitContextMenu* menu = webkit_context_menu_new();
  GdkEvent* click = gdk_event_new(GDK_BUTTON_PRESS);
  // The signal's handlers expect a menu, an event and a hit result, so all three are made by hand
  // and released afterwards.
  WebKitHitTestResult* hit = WEBKIT_HIT_TEST_RESULT(
      g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context", WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT, nullptr));
  gboolean handled = FALSE;
  // The handlers run before this returns, and their answer lands in handled; TRUE keeps WebKit
  // from showing the menu.
  g_signal_emit_by_name(harness().window().view(), "context-menu", menu, click, hit, &handled);
  EXPECT_TRUE(handled);
  g_object_unref(hit);
  gdk_event_free(click);
  g_object_unref(menu);
}

}  // namespace
}  // namespace velmora::shell
