/*
 * Lets a worker thread put a message to the user and wait for the response. The caller keeps a
 * Request on its stack, posts it to the main loop and blocks on a future; the loop builds the box,
 * and a response or the box's destruction fulfils the promise. Calling this on the main thread
 * would deadlock, since the wait would stop the very loop that has to show the box.
 */
#include "shell/window/update_dialog.h"

#include <future>
#include <memory>
#include <string>

namespace velmora::shell {

namespace {

struct Request {
  const std::function<GtkWindow*()>* parent;
  GtkMessageType type;
  std::string text;
  bool question;
  std::promise<int> answer;
  bool answered = false;

  void settle(int response) {
    if (answered) return;
    // Marked before the value is set, because the waiting thread may return and take this object
    // with it as soon as the value is there.
    answered = true;
    answer.set_value(response);
  }
};

// Closed without an answer (its parent went away): the caller must not wait on.
void on_dialog_destroyed(GtkWidget*, gpointer data) {
  static_cast<Request*>(data)->settle(GTK_RESPONSE_NONE);
}

// Without the disconnect, destroying the box would settle the request with GTK_RESPONSE_NONE
// first, and a click on "Installer" would be lost.
void on_response(GtkDialog* dialog, gint response, gpointer data) {
  // The request lives on the waiting thread's stack: settle it last.
  g_signal_handlers_disconnect_by_func(dialog, reinterpret_cast<gpointer>(on_dialog_destroyed), data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  static_cast<Request*>(data)->settle(response);
}

gboolean show_on_main(gpointer data) {
  auto* request = static_cast<Request*>(data);
  // Both an empty function and a null window give a box without a parent.
  GtkWindow* parent = *request->parent ? (*request->parent)() : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), request->type,
      GTK_BUTTONS_NONE, "%s", request->text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Mise à jour de Velmora Launcher");
  if (request->question) {
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Plus tard", GTK_RESPONSE_NO, "Installer", GTK_RESPONSE_YES,
                           nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_dialog_destroyed), request);
  gtk_widget_show(dialog);
  return G_SOURCE_REMOVE;
}

}  // namespace

GtkUpdateDialog::GtkUpdateDialog(std::function<GtkWindow*()> parent, updater::UpdaterConfig config)
    : parent_(std::move(parent)), config_(std::move(config)) {}

int GtkUpdateDialog::show(GtkMessageType type, const std::string& text, bool question) {
  Request request{&parent_, type, text, question, {}};
  auto answer = request.answer.get_future();
  g_idle_add(show_on_main, &request);
  return answer.get();
}

bool GtkUpdateDialog::confirm(const updater::UpdateOffer& offer) {
  // Only "Installer" gives YES; "Plus tard", Escape and a box destroyed unanswered all come out as
  // false.
  return show(GTK_MESSAGE_QUESTION, updater::offer_text(config_, offer), true) == GTK_RESPONSE_YES;
}

void GtkUpdateDialog::inform(const std::string& text) { show(GTK_MESSAGE_INFO, text, false); }

}  // namespace velmora::shell
