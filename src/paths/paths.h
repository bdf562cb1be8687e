// Where the launcher keeps its files.
//
// A ".portable" entry (file or folder) beside the executable puts both folders
// beside it, as "config" and "data". Otherwise they are the user's XDG folders:
// $XDG_CONFIG_HOME/velmora-launcher and $XDG_DATA_HOME/velmora-launcher (by
// default ~/.config/... and ~/.local/share/...). Nothing here creates a folder.
//
// Whether the run is portable is decided once per process, at the first use;
// the per-user folders are worked out again at every call.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::paths {

inline constexpr std::string_view portable_marker = ".portable";
inline constexpr std::string_view app_folder = "velmora-launcher";

struct Folders {
  std::filesystem::path config;
  std::filesystem::path data;
  friend bool operator==(const Folders&, const Folders&) = default;
};

// Reads one environment variable; none when unset.
using EnvReader = std::function<std::optional<std::string>(std::string_view name)>;
EnvReader process_environment();

// The executable's folder when a ".portable" entry stands in it; none when the
// executable path is unknown, has no parent, or the marker is absent.
std::optional<std::filesystem::path> find_portable_root(
    const std::optional<std::filesystem::path>& executable);

struct FolderError {
  std::string text() const { return "impossible de déterminer le dossier de config/données"; }
};

// The folder pair for a portable root (if any) and an environment. Without a
// root, HOME must be set; XDG values that are empty or relative are ignored,
// as the XDG rules say.
std::expected<Folders, FolderError> locate_folders(const std::optional<std::filesystem::path>& portable_root,
                                                   const EnvReader& env);

// The running process's folders. When none can be determined, prints the
// error text to standard error and ends the process with status 1.
std::filesystem::path config_dir();
std::filesystem::path data_dir();

}  // namespace velmora::paths
