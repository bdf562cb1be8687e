// velmora-invoke COMMAND [JSON-ARGUMENTS]
//
// A test harness, not a user feature: runs one named command through the real
// bridge, with the launcher's own start-up (folders from a ".portable" marker
// beside this binary, or the XDG folders; endpoints from "services.json" in the
// configuration folder), and waits for its answer.
//
// Standard output: the JSON answer (compact) and exit status 0, or the
// rejection text and exit status 1. Standard error: each progress text on a
// line of its own, as it is sent. Status 2: wrong usage.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "app/startup.h"
#include "bridge/command.h"
#include "progress/progress.h"
#include "wiring/register_all.h"

namespace {

class StderrSink : public velmora::progress::EventSink {
 public:
  void emit(std::string_view, std::string payload) override {
    std::lock_guard guard(mutex_);
    std::fwrite(payload.data(), 1, payload.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }

 private:
  std::mutex mutex_;
};

void print_line(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

// The answer as printed, and the exit status.
struct Printed {
  std::string text;
  int status = 0;
};

// Made inside the answer channel, as the window makes its script: an answer
// that cannot be serialised throws there, and the bridge answers the failure
// instead.
Printed printed(velmora::bridge::Outcome outcome) {
  if (!outcome) return {std::move(outcome.error()), 1};
  return {velmora::json::written_then_released(*outcome, velmora::json::compact), 0};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: velmora-invoke COMMAND [JSON-ARGUMENTS]\n");
    return 2;
  }
  const std::string command = argv[1];
  const std::string arguments = argc == 3 ? argv[2] : "{}";

  auto state = velmora::app::make_app_state(velmora::app::load_app_state());
  velmora::bridge::Bridge bridge(*state, velmora::wiring::all_commands());

  std::promise<Printed> answered;
  auto answer = answered.get_future();
  auto once = std::make_shared<std::once_flag>();
  bridge.dispatch(command, arguments, std::make_shared<StderrSink>(),
                  [&answered, once](velmora::bridge::Outcome outcome) {
                    Printed text = printed(std::move(outcome));
                    std::call_once(*once, [&] { answered.set_value(std::move(text)); });
                  });
  const Printed text = answer.get();
  print_line(text.text);
  const int status = text.status;
  std::fflush(nullptr);
  // A task's thread may still be unwinding; the process ends without tearing
  // down the state under it.
  std::_Exit(status);
}
