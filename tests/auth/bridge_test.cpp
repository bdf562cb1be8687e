// The sign-in commands as the page reaches them: through the bridge, on task threads.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/startup.h"
#include "sign_in_fakes.h"
#include "support/temp_dir.h"
#include "wiring/auth_commands.h"

namespace velmora::auth {
namespace {

using namespace fake;

// One call's answer, awaited from the test thread. Shared with the task
// thread, which may still be unwinding after it has answered.
class PendingAnswer {
 public:
  // Each call hands out a callback that holds its own reference to the state, not to this object.
  // The state therefore outlives the `PendingAnswer` even when `await` has given up and `call` has
  // returned before the answer comes.
  bridge::Answer channel() {
    return [state = state_](bridge::Outcome outcome) {
      // The outcome is written under the mutex that `await` holds while it checks, so the waiting
      // thread can't miss it between its check and its sleep.
      std::lock_guard guard(state->mutex);
      state->outcome = std::move(outcome);
      state->ready.notify_all();
    };
  }
  bridge::Outcome await() {
    // The predicate looks at the stored outcome, not at the notification, so an answer that came
    // before the wait began is returned at once and a spurious wake-up goes back to waiting.
    std::unique_lock lock(state_->mutex);
    // A generous bound only so that a broken build fails instead of hanging.
    state_->ready.wait_for(lock, std::chrono::minutes(2), [&] { return state_->outcome.has_value(); });
    // A timeout becomes a failed outcome with the text "no answer", which the calling test then
    // reports through its own assertion.
    if (!state_->outcome) return std::unexpected("no answer");
    return *state_->outcome;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<bridge::Outcome> outcome;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class SignInThroughBridge : public ::testing::Test {
 protected:
  SignInThroughBridge() {
    app::Environment env{temp / "config", temp / "data", fakes.services,
                         crypto::Sealer(temp / "keys" / "seal.key")};
    state = app::make_app_state(app::load_app_state(std::move(env)));
    bridge::Registry registry;
    // The function passed in returns at once, so a wait made through it costs the test no time.
    wiring::register_auth_commands(registry, [](std::chrono::seconds) {});
    bridge_ = std::make_unique<bridge::Bridge>(*state, std::move(registry));
  }

  // Turns the bridge's answer by callback into a plain return value: it dispatches, then blocks
  // the test thread until the outcome is in.
  bridge::Outcome call(std::string_view name, std::string_view arguments) {
    PendingAnswer answer;
    bridge_->dispatch(name, arguments, nullptr, answer.channel());
    return answer.await();
  }

  // Declaration order matters: the constructor body uses `temp` and `fakes`, and destruction runs
  // backwards, so the bridge goes before the state it was built on, and the temporary folder goes
  // last.
  test::TempDir temp;
  SignInFakes fakes;
  std::unique_ptr<app::AppState> state;
  std::unique_ptr<bridge::Bridge> bridge_;
};

TEST_F(SignInThroughBridge, StartThenPollStoresTheProfile) {
  auto info = call("start_microsoft_login", "{}");
  ASSERT_TRUE(info) << info.error();
  json::Value poll_args = json::Value::object();
  // The answer spells the key `device_code`, while the poll command takes `deviceCode`, so the
  // value is moved over by hand.
  poll_args["deviceCode"] = (*info)["device_code"];
  poll_args["interval"] = (*info)["interval"];
  fakes.script_token({pending()});
  auto profile = call("poll_microsoft_login", json::compact(poll_args));
  ASSERT_TRUE(profile) << profile.error();
  EXPECT_EQ((*profile)["username"], player_name);
  EXPECT_EQ((*profile)["uuid"], player_id);
  const auto stored = state->profiles.copy();
  ASSERT_EQ(stored.profiles.size(), 1u);
  EXPECT_EQ(stored.profiles[0].id, (*profile)["id"]);
  // The device code went back to the identity service unchanged.
  EXPECT_TRUE(fakes.requests_to(token_path).at(0).body.ends_with("&device_code=DEVICE+SECRET%26%3D%2B"));
}

TEST_F(SignInThroughBridge, BadIntervalIsRefusedBeforeAnythingIsSent) {
  const std::string prefix = "invalid args `interval` for command `poll_microsoft_login`: ";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"deviceCode":"d","interval":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"deviceCode":"d","interval":5.5})", "invalid type: floating point `5.5`, expected u64"},
      {R"({"deviceCode":"d","interval":"5"})", "invalid type: string \"5\", expected u64"},
      {R"({"deviceCode":"d","interval":null})", "invalid type: null, expected u64"},
      {R"({"deviceCode":"d"})", "command poll_microsoft_login missing required key interval"},
  };
  // The prefix stands before a missing key's reason too, so for `{"deviceCode":"d"}` the whole
  // text names the command twice.
  for (const auto& [arguments, reason] : cases) {
    auto outcome = call("poll_microsoft_login", arguments);
    ASSERT_FALSE(outcome) << arguments;
    EXPECT_EQ(outcome.error(), prefix + reason) << arguments;
  }
  EXPECT_EQ(fakes.server.request_count(), 0u);
  EXPECT_TRUE(state->profiles.copy().profiles.empty());
}

}  // namespace
}  // namespace velmora::auth
