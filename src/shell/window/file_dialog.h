// The native file-open dialog the page asks for:
//   { title?, filters: [{ name, extensions: [..] }], multiple: false }
// One file at most; the answer is its path, or null when nothing was chosen.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; letters and digits only
};

struct FileDialogOptions {
  std::string title = "Ouvrir un fichier";
  std::vector<FileFilter> filters;
};

// The page's options text, read leniently: what is missing or malformed is
// left at its default; an extension that is not plain letters and digits is
// dropped (it becomes a file-name pattern).
FileDialogOptions read_file_dialog_options(std::string_view json_text);

// "*.[zZ][iI][pP]" for "zip": matches the extension in any case.
std::string extension_pattern(std::string_view extension);

// Shows the dialog over `parent` and calls `done` once, on the main thread.
void open_file_dialog(GtkWindow* parent, const FileDialogOptions& options,
                      std::function<void(std::optional<std::string>)> done);

}  // namespace velmora::shell
