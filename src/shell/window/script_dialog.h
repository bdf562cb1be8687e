// The page's alert, confirm and prompt boxes, shown as the launcher's own GTK
// message dialogs (title "Velmora Launcher", the page's text, French buttons)
// instead of WebKit's default one, which names the page's address and speaks
// the system's language.
//
// The dialog is modal over the window and does not block the main loop; the
// page's script waits for it as it waits for a plain alert. A box that closes
// without an answer (Escape, the window going away) counts as "Annuler".
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velmora::shell {

// Answers the view's "script-dialog" signal with our dialogs, over `parent`.
// Boxes asked before leaving the page keep WebKit's own handling.
void answer_script_dialogs(WebKitWebView* view, GtkWindow* parent);

}  // namespace velmora::shell
