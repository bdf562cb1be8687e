/*
 * Reads the page's dialog options from JSON and shows a GTK file chooser that answers later
 * through a callback. open_file_dialog returns once the dialog is shown, so the callback waits in
 * a heap-allocated PendingDialog passed as signal data. on_response takes over both that record
 * and the dialog's reference, and frees them after passing on the answer.
 */
#include "shell/window/file_dialog.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>

#include "shell/window/glib_owned.h"

namespace velmora::shell {

namespace {

// The text becomes part of a glob, so characters such as "*" or "[" must stay out. The lambda
// takes unsigned char because std::isalnum is undefined for negative values, which bytes beyond
// ASCII can be as plain char.
bool plain_extension(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c); });
}

// A value of another type counts as missing: a title of 5 gives the fallback.
std::string text_or(const nlohmann::json& object, const char* key, std::string fallback) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

FileFilter read_filter(const nlohmann::json& item) {
  FileFilter filter{text_or(item, "name", ""), {}};
  auto extensions = item.find("extensions");
  if (extensions == item.end() || !extensions->is_array()) return filter;
  for (const auto& extension : *extensions)
    if (extension.is_string() && plain_extension(extension.get<std::string>()))
      filter.extensions.push_back(extension.get<std::string>());
  return filter;
}

// Must outlive open_file_dialog, which allocates it; on_response deletes it.
struct PendingDialog {
  GtkFileChooserNative* dialog;
  std::function<void(std::optional<std::string>)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Ownership is taken back first, so the record is freed on every way out. For the same reason
  // the handler must run only once per dialog.
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  const Owned<GtkNativeDialog> owned(dialog);  // the reference taken when it was made
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    // The name is newly allocated and may be null; null leaves the path empty, just as cancelling
    // does.
    if (const OwnedText name{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))}) path = name.get();
  }
  // An exception must not unwind through GTK's C code, so one thrown by the callback is dropped.
  try {
    pending->done(std::move(path));
  } catch (...) {
  }
}

}  // namespace

FileDialogOptions read_file_dialog_options(std::string_view json_text) {
  FileDialogOptions options;
  // With exceptions turned off, malformed JSON gives a discarded value, and the defaults are
  // returned.
  auto object = nlohmann::json::parse(json_text, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return options;
  options.title = text_or(object, "title", options.title);
  auto filters = object.find("filters");
  if (filters != object.end() && filters->is_array())
    for (const auto& item : *filters)
      if (item.is_object()) options.filters.push_back(read_filter(item));
  return options;
}

// Only letters get a two-case set; other characters stay as they are, so "mp3" gives
// "*.[mM][pP]3".
std::string extension_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void open_file_dialog(GtkWindow* parent, const FileDialogOptions& options,
                      std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      options.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Ouvrir", "_Annuler");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  // The answer is a file path, so places without a local one are kept out.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  for (const FileFilter& filter : options.filters) {
    // A GtkFileFilter without rules accepts no file, so a filter that lost all its extensions is
    // skipped rather than shown.
    if (filter.extensions.empty()) continue;
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions)
      gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), gtk_filter);  // takes the floating reference
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The callback moves into the record, which belongs to on_response once the signal is connected.
  auto* pending = new PendingDialog{dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace velmora::shell
