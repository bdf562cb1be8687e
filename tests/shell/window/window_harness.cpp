/*
 * Builds the single window the tests share and drives it from the test's own thread. The
 * constructor prepares a temporary home and a fake server, loads the core on them, opens the
 * window and returns once the page has loaded. Scripts are then started asynchronously, and their
 * results arrive in a shared Pending filled by a callback. Nothing moves unless the main loop is
 * iterated, so waiting goes through pump_until.
 */
#include "window_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "app/startup.h"
#include "shell/assets/asset_table.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"
#include "wiring/register_all.h"

namespace velmora::test {

// The order matters if the constructor throws: members are destroyed in reverse, so the bridge
// goes before the state it was built on.
struct WindowHarness::Core {
  TempDir home;
  FakeServer outside;  // stands for every outside service, and for the page's web fonts
  std::unique_ptr<app::AppState> state;
  std::unique_ptr<bridge::Bridge> bridge;
};

namespace {

using ScriptRun = WindowHarness::Pending;

void script_finished(GObject* view, GAsyncResult* result, gpointer data) {
  // Takes back the heap-allocated shared_ptr made by start, so the Pending is still there even if
  // the caller dropped its own copy.
  std::unique_ptr<std::shared_ptr<ScriptRun>> owner(static_cast<std::shared_ptr<ScriptRun>*>(data));
  ScriptRun* run = owner->get();
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == nullptr) {
    run->error = error != nullptr ? error->message : "script failed";
    if (error != nullptr) g_error_free(error);
  } else {
    gchar* text = jsc_value_to_string(value);
    run->result = text != nullptr ? text : "";
    g_free(text);
    g_object_unref(value);
  }
  // Set last and on both paths, so a waiter always finds the result or the error filled in.
  run->done = true;
}

// Every endpoint of the core points at the fake service.
void write_services(const std::filesystem::path& config_dir, const std::string& url) {
  std::string text = "{";
  for (const char* key :
       {"game_meta", "game_libraries", "game_assets", "fabric_meta", "quilt_meta", "forge_maven",
        "neoforge_maven", "modrinth_api", "curseforge_api", "github_api", "github_uploads", "github_web",
        "microsoft_login", "xbox_user_auth", "xbox_xsts", "minecraft_services", "updater_host"})
    text += std::string("\"") + key + "\": \"" + url + "\", ";
  // The loop leaves a comma after each entry, so this one has to come last to close the object.
  text += "\"maven_central\": \"" + url + "/maven2/\"}";
  write_text(config_dir / "services.json", text);
}

// What the page itself fetches from the web (its fonts) goes to the fake too.
void route_page_traffic(WebKitWebView* view, const std::string& url) {
  WebKitWebsiteDataManager* data =
      webkit_web_context_get_website_data_manager(webkit_web_view_get_context(view));
  WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(url.c_str(), nullptr);
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
  webkit_network_proxy_settings_free(proxy);
}

void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer loaded) {
  if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(loaded) = true;
}

}  // namespace

WindowHarness& WindowHarness::get() {
  static WindowHarness* harness = new WindowHarness();  // lives until the process ends
  return *harness;
}

WindowHarness::WindowHarness() : core_(std::make_unique<Core>()) {
  // The core's folders go to a fresh home, never the user's.
  const auto home = core_->home.path();
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  // Goes before the state is loaded, so that the core finds the fake server's address from the
  // start.
  write_services(home / "config" / "velmora-launcher", core_->outside.url());
  core_->state = app::make_app_state(app::load_app_state());
  core_->bridge = std::make_unique<bridge::Bridge>(*core_->state, wiring::all_commands());

  if (auto started = shell::start_gtk(); !started) throw std::runtime_error(started.error().text());
  shell::WindowOptions options;
  // These capture this instead of calling get(), whose static is still being initialised while the
  // constructor pumps the loop.
  options.open_link = [this](const std::string& uri) { opened_links.push_back(uri); };
  options.on_refused = [this](const std::string& uri) { refused.push_back(uri); };
  auto window = shell::MainWindow::open(*core_->bridge, shell::embedded_page(), std::move(options));
  if (!window) throw std::runtime_error(window.error().text());
  window_ = std::move(*window);
  route_page_traffic(window_->view(), core_->outside.url());
  g_signal_connect(window_->view(), "load-changed", G_CALLBACK(load_changed), &loaded_);
  // The handler set the flag through a pointer to a member, which stays valid because a finished
  // harness is not destroyed.
  pump_until([this] { return loaded_; });
}

std::shared_ptr<WindowHarness::Pending> WindowHarness::start(const std::string& body) {
  auto run = std::make_shared<Pending>();
  webkit_web_view_call_async_javascript_function(window_->view(), body.c_str(),
                                                 static_cast<gssize>(body.size()), nullptr, nullptr, nullptr,
                                                 nullptr, script_finished, new std::shared_ptr<Pending>(run));
  return run;
}

std::string WindowHarness::run(const std::string& body) {
  auto run = start(body);
  // Errors are only recorded, not thrown: after a failed script the caller goes on with an empty
  // string.
  pump_until([&run] { return run->done; });
  EXPECT_EQ(run->error, "") << body;
  return run->result;
}

// The condition is tested before each blocking iteration, so it must be made true by something the
// loop itself dispatches.
void WindowHarness::pump_until(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace velmora::test
