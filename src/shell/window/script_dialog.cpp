/*
 * Shows the page's script dialogs as GTK message boxes and hands the user's choice back to WebKit.
 * The signal handler builds the box and returns at once, while the script stays suspended until
 * on_response closes the request. An OpenBox carries the state between the two; the response and
 * destroy handlers share it, and whichever runs first frees it.
 */
#include "shell/window/script_dialog.h"

#include <string>

#include "shell/config.h"
#include "shell/window/glib_owned.h"

namespace velmora::shell {

namespace {

// One open box: the page's request, held until the user answers.
struct OpenBox {
  // Our own reference, needed because the answer comes after the signal handler has returned.
  OwnedScriptDialog request;
  GtkEntry* entry;  // prompt only
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* box = static_cast<OpenBox*>(data);
  WebKitScriptDialog* request = box->request.get();
  // Escape and the title bar's close button arrive as GTK_RESPONSE_DELETE_EVENT, so anything other
  // than OK counts as a refusal.
  const bool accepted = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(request)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(request, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // A refused prompt answers null: no text is set.
      if (accepted) webkit_script_dialog_prompt_set_text(request, gtk_entry_get_text(box->entry));
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  // Once per box: the destroy below must not answer it a second time.
  g_signal_handlers_disconnect_by_data(dialog, data);
  // Closing lets the page's script go on, so the confirm result or prompt text has to be set
  // before this.
  webkit_script_dialog_close(request);
  delete box;  // and with it the request's reference
  // When on_destroyed led here the widget is already being destroyed, and GTK ignores the nested
  // call.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Destroyed before an answer (its parent closed): the page is told "no".
void on_destroyed(GtkWidget* dialog, gpointer data) {
  on_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL, data);
}

GtkWidget* new_box(GtkWindow* parent, WebKitScriptDialog* request) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  const bool question = type != WEBKIT_SCRIPT_DIALOG_ALERT;
  // The page's text is passed as an argument to "%s", so percent signs in it are shown as they
  // are. An alert has no answer to give and gets the OK button alone.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
      webkit_script_dialog_get_message(request));
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(config::product_name).c_str());
  if (question) gtk_dialog_add_button(GTK_DIALOG(dialog), "Annuler", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  return dialog;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* request, gpointer parent) {
  // FALSE leaves the dialog to WebKit's default handler; the TRUE at the end claims it for ours.
  if (webkit_script_dialog_get_dialog_type(request) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
    return FALSE;
  GtkWidget* dialog = new_box(GTK_WINDOW(parent), request);
  auto* box = new OpenBox{OwnedScriptDialog(webkit_script_dialog_ref(request)), nullptr};
  if (webkit_script_dialog_get_dialog_type(request) == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    box->entry = GTK_ENTRY(gtk_entry_new());
    gtk_entry_set_text(box->entry, webkit_script_dialog_prompt_get_default_text(request));
    // Enter in the field triggers the box's default response, which new_box set to OK.
    gtk_entry_set_activates_default(box->entry, TRUE);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))),
                     GTK_WIDGET(box->entry), FALSE, FALSE, 0);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), box);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroyed), box);
  gtk_widget_show_all(dialog);
  return TRUE;
}

}  // namespace

void answer_script_dialogs(WebKitWebView* view, GtkWindow* parent) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), parent);
}

}  // namespace velmora::shell
