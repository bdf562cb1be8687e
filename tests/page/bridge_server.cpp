// Loopback bridge for the page's browser tests (test support, not part of the
// launcher): serves the page's files and plays the window's injected object
// over HTTP on 127.0.0.1, with the real core and every registered command
// behind it, so that Chromium drives the real page against the real core.
//
//   velmora_page_bridge --ui DIR --config DIR --data DIR --key-file FILE
//
// GET  /...                   the page's files from --ui
// POST /invoke?name=NAME      body: the call's argument object as JSON text;
//                             answer {"ok":true,"value":V,"events":N} or
//                             {"ok":false,"error":TEXT,"events":N}, N being the
//                             number of events sent before the answer
// GET  /events                {"next":N,"events":[]}: where a new listener starts
// GET  /events?after=N        waits for events numbered N and later, then
//                             {"next":M,"events":[{"event":E,"payload":P},...]}
//                             (an empty list when none came for a while)
//
// Prints "port N" on standard output once it listens, and ends when its
// standard input closes (the test that started it is gone).
#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "bridge/command.h"
#include "platform/services/services.h"
#include "progress/progress.h"
#include "wiring/register_all.h"

namespace {

struct Options {
  std::string ui;
  std::string config;
  std::string data;
  std::string key_file;
};

std::optional<Options> read_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    std::string value = argv[i + 1];
    if (flag == "--ui")
      options.ui = value;
    else if (flag == "--config")
      options.config = value;
    else if (flag == "--data")
      options.data = value;
    else if (flag == "--key-file")
      options.key_file = value;
    else
      return std::nullopt;
  }
  if (options.ui.empty() || options.config.empty() || options.data.empty() || options.key_file.empty()) {
    return std::nullopt;
  }
  return options;
}

// Every event the core sent, numbered from 0, for the pages' long polls.
class EventLog : public velmora::progress::EventSink {
 public:
  void emit(std::string_view event, std::string payload) override {
    {
      std::lock_guard guard(mutex_);
      events_.emplace_back(std::string(event), std::move(payload));
    }
    arrived_.notify_all();
  }

  std::size_t next() {
    std::lock_guard guard(mutex_);
    return events_.size();
  }

  // The events from `after` on; waits a while for the first one.
  nlohmann::json since(std::size_t after) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return events_.size() > after; });
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = after; i < events_.size(); ++i) {
      list.push_back({{"event", events_[i].first}, {"payload", events_[i].second}});
    }
    return {{"next", std::max(after, events_.size())}, {"events", list}};
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// `events` is how many events were sent before the answer: the page settles
// the call only once it has heard them, as the window delivers both in order.
nlohmann::ordered_json answer_of(const velmora::bridge::Outcome& outcome, std::size_t events) {
  if (outcome) return {{"ok", true}, {"value", *outcome}, {"events", events}};
  return {{"ok", false}, {"error", outcome.error()}, {"events", events}};
}

}  // namespace

int main(int argc, char** argv) {
  auto options = read_options(argc, argv);
  if (!options) {
    std::cerr << "usage: velmora_page_bridge --ui DIR --config DIR --data DIR --key-file FILE\n";
    return 2;
  }

  velmora::app::Environment env{options->config, options->data,
                                velmora::services::load_services(options->config),
                                velmora::crypto::Sealer(options->key_file)};
  auto state = velmora::app::make_app_state(velmora::app::load_app_state(std::move(env)));
  velmora::bridge::Bridge bridge(*state, velmora::wiring::all_commands());
  auto events = std::make_shared<EventLog>();

  httplib::Server server;
  // Sign-in polls and event polls each hold a connection for long.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  if (!server.set_mount_point("/", options->ui)) {
    std::cerr << "no page folder at " << options->ui << "\n";
    return 2;
  }

  server.Post("/invoke", [&](const httplib::Request& request, httplib::Response& response) {
    if (!request.has_param("name")) {
      response.status = 400;
      return;
    }
    auto settled = std::make_shared<std::promise<velmora::bridge::Outcome>>();
    auto answer = settled->get_future();
    bridge.dispatch(request.get_param_value("name"), request.body.empty() ? "{}" : request.body, events,
                    [settled](velmora::bridge::Outcome outcome) { settled->set_value(std::move(outcome)); });
    auto outcome = answer.get();
    response.set_content(answer_of(outcome, events->next()).dump(), "application/json");
  });

  server.Get("/events", [&](const httplib::Request& request, httplib::Response& response) {
    nlohmann::json reply;
    std::size_t after = 0;
    const std::string text = request.get_param_value("after");
    if (request.has_param("after") &&
        std::from_chars(text.data(), text.data() + text.size(), after).ec == std::errc()) {
      reply = events->since(after);
    } else {
      reply = {{"next", events->next()}, {"events", nlohmann::json::array()}};
    }
    response.set_content(reply.dump(), "application/json");
  });

  int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::cerr << "cannot listen on 127.0.0.1\n";
    return 1;
  }

  // Ends the process at once, abandoning running tasks and pending polls, as
  // closing the window does.
  std::thread watch_stdin([] {
    char buffer[256];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    std::fflush(stdout);
    std::_Exit(0);
  });
  watch_stdin.detach();

  std::cout << "port " << port << std::endl;
  server.listen_after_bind();
  return 0;
}
