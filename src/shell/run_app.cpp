#include "shell/run_app.h"

#include <glib-unix.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "app/startup.h"
#include "bridge/command.h"
#include "paths/paths.h"
#include "platform/fs/fd.h"
#include "platform/fs/folder_lock.h"
#include "shell/assets/asset_table.h"
#include "shell/instance_name.h"
#include "shell/updater/replace_executable.h"
#include "shell/updater/updater.h"
#include "shell/window/glib_owned.h"
#include "shell/window/main_window.h"
#include "shell/window/update_dialog.h"
#include "wiring/register_all.h"

namespace velmora::shell {

namespace {

[[noreturn]] void fail(const ShellError& error) {
  std::cerr << error.text() << std::endl;
  std::exit(EXIT_FAILURE);
}

// How long the end of the run waits for the folders of running installs to go.
constexpr std::chrono::seconds unfinished_removal_limit{2};

// Tasks may still run on detached threads: leave without running static
// destructors under their feet, once the installs still running have had
// their folders removed (no record is stored after that).
[[noreturn]] void leave(app::AppState& state) {
  state.unfinished.end(state.modpacks, unfinished_removal_limit);
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}

gboolean quit_on_signal(gpointer app) {
  g_application_quit(G_APPLICATION(app));
  return G_SOURCE_CONTINUE;
}

// A logout (SIGHUP), a service manager (SIGTERM) or Ctrl-C in a terminal
// (SIGINT) ends the run as closing the window does.
void quit_on_end_signals(GtkApplication* app) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, quit_on_signal, app);
}

void start_updater(const services::Services& services, const MainWindow& window) {
  auto config = updater::updater_config(services, updater::current_executable());
  if (config.public_key.empty()) return;
  std::thread([config, &window]() mutable {
    GtkUpdateDialog dialog([&window] { return window.window(); }, config);
    updater::run_updater(config, dialog);
  }).detach();
}

// Whether `app` got its name on the session bus (or runs on its own).
bool register_on_bus(GtkApplication* app) {
  GError* raw_error = nullptr;
  const bool registered = g_application_register(G_APPLICATION(app), nullptr, &raw_error);
  const OwnedError error(raw_error);
  return registered;
}

// The application registered as the one instance of `name` on the session
// bus. Without a bus there is no other start to meet: it runs on its own.
Owned<GtkApplication> register_instance(const std::string& name) {
  Owned<GtkApplication> app(gtk_application_new(name.c_str(), static_cast<GApplicationFlags>(0)));
  if (register_on_bus(app.get())) return app;
  app.reset(gtk_application_new(name.c_str(), G_APPLICATION_NON_UNIQUE));
  (void)register_on_bus(app.get());
  return app;
}

// This run's hold on its configuration folder, for as long as the process
// lives. The session bus already joins the starts of one session; this also
// keeps off a launcher that no bus reaches (none running, another session).
// None when the folder cannot be locked at all (then the bus alone guards it).
std::optional<fs::Fd> hold_folders(const std::filesystem::path& config) {
  std::error_code ignored;
  std::filesystem::create_directories(config, ignored);  // start-up creates it in any case
  auto held = fs::lock_folder(config, fs::LockWait::fail_if_held);
  if (held) return std::move(*held);
  if (held.error() == std::errc::operation_would_block) {
    std::cerr << "Velmora Launcher est déjà ouvert sur " << config.string() << std::endl;
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
  }
  return std::nullopt;
}

// A later start handed over to this one: its window comes to the front.
void present_window(GApplication*, gpointer window) {
  GtkWindow* shown = static_cast<MainWindow*>(window)->window();
  if (shown != nullptr) gtk_window_present(shown);
}

}  // namespace

void run_app() {
  // An install may reach many folders and connections at once; a failure here only keeps the usual limit.
  (void)fs::raise_descriptor_limit();
  if (auto started = start_gtk(); !started) fail(started.error());
  // Held until the process ends: every way out leaves through _Exit.
  const Owned<GtkApplication> owned_app = register_instance(process_instance_name());
  GtkApplication* app = owned_app.get();
  if (g_application_get_is_remote(G_APPLICATION(app))) {
    // A launcher already runs on these folders: it raises its window, and this
    // start leaves before loading or writing anything, so no change is lost.
    const int status = g_application_run(G_APPLICATION(app), 0, nullptr);
    std::fflush(nullptr);
    std::_Exit(status);
  }
  const auto folders = hold_folders(paths::config_dir());
  // The state and the bridge live until the process ends: tasks hold on to them.
  std::unique_ptr<app::AppState> state = app::make_app_state(app::load_app_state());
  bridge::Bridge bridge(*state, wiring::all_commands());
  WindowOptions options;
  options.on_closed = [app] { g_application_quit(G_APPLICATION(app)); };
  auto window = MainWindow::open(bridge, embedded_page(), std::move(options));
  if (!window) fail(window.error());
  gtk_window_set_application((*window)->window(), app);
  g_signal_connect(app, "activate", G_CALLBACK(present_window), window->get());
  start_updater(state->env.services, **window);
  quit_on_end_signals(app);
  g_application_run(G_APPLICATION(app), 0, nullptr);
  leave(*state);
}

}  // namespace velmora::shell
