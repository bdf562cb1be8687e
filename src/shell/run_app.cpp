#include "shell/run_app.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

#include "app/startup.h"
#include "bridge/command.h"
#include "shell/assets/asset_table.h"
#include "shell/updater/replace_executable.h"
#include "shell/updater/updater.h"
#include "shell/window/main_window.h"
#include "shell/window/update_dialog.h"
#include "wiring/register_all.h"

namespace velmora::shell {

namespace {

[[noreturn]] void fail(const ShellError& error) {
  std::cerr << error.text() << std::endl;
  std::exit(EXIT_FAILURE);
}

// Tasks may still run on detached threads: leave without running static
// destructors under their feet.
[[noreturn]] void leave() {
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}

void start_updater(const Services& services, const MainWindow& window) {
  auto config = updater::updater_config(services, updater::current_executable());
  if (config.public_key.empty()) return;
  std::thread([config, &window]() mutable {
    GtkUpdateDialog dialog([&window] { return window.window(); }, config);
    updater::run_updater(config, dialog);
  }).detach();
}

}  // namespace

void run_app() {
  // The state and the bridge live until the process ends: tasks hold on to them.
  std::unique_ptr<AppState> state = make_app_state(load_app_state());
  bridge::Bridge bridge(*state, all_commands());
  if (auto started = start_gtk(); !started) fail(started.error());
  WindowOptions options;
  options.on_closed = [] { gtk_main_quit(); };
  auto window = MainWindow::open(bridge, embedded_page(), std::move(options));
  if (!window) fail(window.error());
  start_updater(state->env.services, **window);
  gtk_main();
  leave();
}

}  // namespace velmora::shell
