/*
 * Runs the Microsoft sign-in commands against faked services, with an application state built in a
 * temporary folder. The fixture looks a command up in the registry and calls its body directly,
 * without a bridge. Polling passes through a wait function that only notes the seconds, so no test
 * sleeps. The tests then compare the answer, the profiles in memory and the profiles file, which
 * have to agree after a success and stay unchanged after a failure.
 */
#include "wiring/auth_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/profiles_store.h"
#include "app/startup.h"
#include "auth/sign_in_fakes.h"
#include "support/temp_dir.h"

namespace velmora::auth {
namespace {

using namespace fake;

// The folder and the fakes are declared before the state because the constructor builds the state
// from them; members are destroyed in reverse order, so the state goes first.
class SignInCommands : public ::testing::Test {
 protected:
  SignInCommands() {
    app::Environment env{temp / "config", temp / "data", fakes.services,
                         crypto::Sealer(temp / "keys" / "seal.key")};
    state = app::make_app_state(app::load_app_state(std::move(env)));
    wiring::register_auth_commands(registry,
                                   [this](std::chrono::seconds wait) { waits.push_back(wait.count()); });
  }

  bridge::Outcome call(std::string_view name, const bridge::Arguments& args = {}) {
    const bridge::Body* body = registry.find(name);
    EXPECT_NE(body, nullptr) << name;
    // EXPECT_NE does not end the function, and ASSERT_NE cannot be used in one that returns a
    // value, so null is tested again before the dereference.
    if (body == nullptr) return std::unexpected("no body");
    bridge::Context ctx{*state, nullptr};
    return (*body)(ctx, args);
  }

  bridge::Outcome poll(std::uint64_t interval) {
    bridge::Arguments args;
    args.set("deviceCode", std::string(device_code));
    args.set("interval", interval);
    return call("poll_microsoft_login", args);
  }

  std::filesystem::path profiles_file() const { return temp / "config" / "profiles.json"; }

  test::TempDir temp;
  SignInFakes fakes;
  std::unique_ptr<app::AppState> state;
  bridge::Registry registry;
  std::vector<std::int64_t> waits;
};

TEST_F(SignInCommands, StartAnswersTheDeviceCodeInfo) {
  auto answer = call("start_microsoft_login");
  ASSERT_TRUE(answer) << answer.error();
  // Comparing the compact text fixes the key order as well as the values. The characters &, = and
  // + in the device code have a meaning in form data, but must reach the page unchanged.
  EXPECT_EQ(
      json::compact(*answer),
      R"({"device_code":"DEVICE SECRET&=+","user_code":"ABCD-EFGH","verification_uri":"https://www.microsoft.com/link","interval":5,"expires_in":900})");
  // Starting a sign-in stores nothing; a profile is written only once polling succeeds.
  EXPECT_FALSE(std::filesystem::exists(profiles_file()));
}

TEST_F(SignInCommands, StartFailureAnswersTheNetworkText) {
  // The refusal is valid JSON without the device code fields, so the page gets the decoding text
  // and not "invalid_client".
  fakes.reply(device_code_path, json_reply(400, R"({"error":"invalid_client"})"));
  auto answer = call("start_microsoft_login");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "erreur réseau: error decoding response body");
}

TEST_F(SignInCommands, TwoSignInsOfOneAccountStoreTwoProfiles) {
  fakes.script_token({pending()});
  auto first = poll(4);
  ASSERT_TRUE(first) << first.error();
  auto second = poll(4);
  ASSERT_TRUE(second) << second.error();
  // One pending reply is scripted for two polls: the first waits 4 seconds after it and asks
  // again, the second gets its token at once. A wait before each request would have left more than
  // one entry.
  EXPECT_EQ(waits, (std::vector<std::int64_t>{4}));

  const app::PersistedState stored = state->profiles.copy();
  ASSERT_EQ(stored.profiles.size(), 2u);
  const app::Profile& a = stored.profiles[0];
  const app::Profile& b = stored.profiles[1];
  // Profiles are not merged by account: both carry the same player uuid, and only their own ids
  // tell them apart.
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.uuid, player_id);
  EXPECT_EQ(b.uuid, player_id);
  EXPECT_EQ(a.username, player_name);
  EXPECT_EQ(a.kind, app::AuthKind::Microsoft);
  EXPECT_EQ(a.access_token, std::optional<std::string>(game_token));
  EXPECT_EQ(stored.active_id, std::optional<std::string>(a.id));  // the first stays active

  // The answer is the stored profile, token in plain text.
  EXPECT_EQ(*first, app::profile_value(a));
  EXPECT_EQ(*second, app::profile_value(b));
  EXPECT_EQ((*first)["access_token"], game_token);
  EXPECT_EQ((*first)["kind"], "Microsoft");

  // At rest the token is sealed; the store reads it back.
  const std::string text = test::read_text(profiles_file());
  EXPECT_EQ(text.find(game_token), std::string::npos) << text;
  EXPECT_NE(text.find(crypto::sealed_prefix), std::string::npos) << text;
  const app::PersistedState reloaded = app::load_profiles(temp / "config", state->env.sealer);
  ASSERT_EQ(reloaded.profiles.size(), 2u);
  EXPECT_EQ(reloaded.profiles[0], a);
  EXPECT_EQ(reloaded.profiles[1], b);
}

TEST_F(SignInCommands, AnExistingActiveProfileStaysActive) {
  {
    // The block ends the lock before poll runs, since the command has to change the same store.
    auto profiles = state->profiles.lock();
    EXPECT_TRUE(app::add_profile(
        *profiles, app::Profile{"offline-1", "Steve", "uuid-1", app::AuthKind::Offline, std::nullopt},
        state->env.sealer));
  }
  ASSERT_TRUE(poll(0));
  const app::PersistedState stored = state->profiles.copy();
  ASSERT_EQ(stored.profiles.size(), 2u);
  EXPECT_EQ(stored.active_id, std::optional<std::string>("offline-1"));
  EXPECT_EQ(stored.profiles[1].kind, app::AuthKind::Microsoft);
}

TEST_F(SignInCommands, FailedSignInLeavesTheStoreAlone) {
  {
    auto profiles = state->profiles.lock();
    EXPECT_TRUE(app::add_profile(
        *profiles, app::Profile{"offline-1", "Steve", "uuid-1", app::AuthKind::Offline, std::nullopt},
        state->env.sealer));
  }
  // The file is compared as text, so even a rewrite that kept the same profiles in another form
  // would be noticed.
  const std::string before = test::read_text(profiles_file());
  const auto cases = {std::pair{token_refusal("expired_token"), "délai d'authentification expiré"},
                      std::pair{token_refusal("access_denied"), "connexion refusée (access_denied)"}};
  for (const auto& [answer, text] : cases) {
    // The refusal comes after a pending reply, so it is met in the middle of polling and not on
    // the first request.
    fakes.script_token({pending(), answer});
    auto outcome = poll(1);
    ASSERT_FALSE(outcome) << text;
    EXPECT_EQ(outcome.error(), text);
    EXPECT_EQ(test::read_text(profiles_file()), before) << text;
    EXPECT_EQ(state->profiles.copy().profiles.size(), 1u) << text;
  }
  // This sign-in fails a step later: the token is granted, but the user reply has an empty "xui"
  // list. The profile must not be stored before the whole chain has succeeded.
  fakes.reply(user_auth_path, json_reply(200, R"({"Token":"t","DisplayClaims":{"xui":[]}})"));
  auto outcome = poll(1);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "réponse inattendue de xbl display claims vides");
  EXPECT_EQ(test::read_text(profiles_file()), before);
}

}  // namespace
}  // namespace velmora::auth
