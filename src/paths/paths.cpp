/*
 * Settles where configuration and data live: beside the executable when the portable marker lies
 * there, else in the XDG base folders. The two getters at the end share one helper, which looks
 * for the marker once per process but reads the environment again at each call. No folder is
 * created here.
 */
#include "paths/paths.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace velmora::paths {
namespace {

// An XDG base folder: the variable when it holds an absolute path, else the
// given fall-back under HOME.
std::filesystem::path xdg_base(const EnvReader& env, std::string_view variable,
                               const std::filesystem::path& home, std::string_view fallback) {
  // Unset, empty and relative values all take the fall-back: XDG_DATA_HOME="data" is ignored.
  if (auto value = env(variable); value && !value->empty()) {
    std::filesystem::path base(*value);
    if (base.is_absolute()) return base;
  }
  return home / fallback;
}

std::optional<std::filesystem::path> running_executable() {
  std::error_code error;
  // The kernel's link gives the real binary, so starting through a symbolic link still looks for
  // the marker beside the binary itself.
  auto target = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || target.empty()) return std::nullopt;
  return target;
}

const std::optional<std::filesystem::path>& process_portable_root() {
  static std::once_flag once;
  static std::optional<std::filesystem::path> root;
  // A marker added or removed while the process runs changes nothing until the next start.
  std::call_once(once, [] { root = find_portable_root(running_executable()); });
  return root;
}

Folders process_folders() {
  auto folders = locate_folders(process_portable_root(), process_environment());
  if (!folders) {
    std::fprintf(stderr, "%s\n", folders.error().text().c_str());
    // Reached without a portable root when HOME is unset or empty; the getters therefore have no
    // failure to report to their callers.
    std::exit(1);
  }
  return *folders;
}

}  // namespace

EnvReader process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not promise, hence the temporary
    // copy.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::optional<std::filesystem::path> find_portable_root(
    const std::optional<std::filesystem::path>& executable) {
  if (!executable || !executable->has_parent_path()) return std::nullopt;
  std::filesystem::path folder = executable->parent_path();
  std::error_code error;
  // Any entry whose attributes can be read counts: an empty file, a folder,
  // even a dangling link.
  const auto status = std::filesystem::symlink_status(folder / portable_marker, error);
  // A missing marker and one that cannot be examined both mean a normal installation.
  if (error || !std::filesystem::exists(status)) return std::nullopt;
  return folder;
}

std::expected<Folders, FolderError> locate_folders(const std::optional<std::filesystem::path>& portable_root,
                                                   const EnvReader& env) {
  // The portable root wins over every variable and needs no HOME: "/opt/v" gives "/opt/v/config"
  // and "/opt/v/data", with no `app_folder` below.
  if (portable_root) return Folders{*portable_root / "config", *portable_root / "data"};
  auto home = env("HOME");
  // HOME is required here even when both XDG variables hold absolute paths.
  if (!home || home->empty()) return std::unexpected(FolderError{});
  const std::filesystem::path home_path(*home);
  return Folders{xdg_base(env, "XDG_CONFIG_HOME", home_path, ".config") / app_folder,
                 xdg_base(env, "XDG_DATA_HOME", home_path, ".local/share") / app_folder};
}

std::filesystem::path config_dir() { return process_folders().config; }
std::filesystem::path data_dir() { return process_folders().data; }

}  // namespace velmora::paths
