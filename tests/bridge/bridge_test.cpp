/*
 * Checks how a command name and a JSON argument text turn into one answer. The bridge finds the
 * command, checks its arguments against the command table and runs the registered body, either
 * before `dispatch` returns or later as a task; a failure on the way, a thrown exception included,
 * comes back as error text through the callback. Each test fills a registry first and then moves
 * it into the bridge. Synchronous answers are read through `call`; task answers may arrive on
 * other threads in no fixed order, so they are gathered in `Answers` and mostly compared as
 * multisets.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <new>
#include <set>
#include <stdexcept>

#include "app/state_fixture.h"
#include "bridge/command.h"
#include "support/temp_dir.h"
#include "wiring/store_commands.h"

namespace velmora::bridge {
namespace {

using test::TempDir;

// Answers as they arrive, from any thread; the test awaits them.
class Answers {
 public:
  // The callback points back at this object, so a test must await each answer it has asked for
  // before the object goes out of scope.
  Answer channel() {
    return [this](Outcome outcome) {
      std::lock_guard guard(mutex_);
      outcomes_.push_back(std::move(outcome));
      changed_.notify_all();
    };
  }
  // Blocks with no time limit, so a lost answer hangs the test. The result is a copy in order of
  // arrival, which need not be the order of the calls, and it can hold more than `count` entries.
  std::vector<Outcome> await(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return outcomes_.size() >= count; });
    return outcomes_;
  }
  std::size_t size() {
    std::lock_guard guard(mutex_);
    return outcomes_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Outcome> outcomes_;
};

// Each test gets its own directory and state, so settings saved by one are not seen by another.
// The directory is declared first because the state is loaded from it, and it is therefore also
// destroyed last.
struct BridgeTest : testing::Test {
  TempDir dir;
  std::unique_ptr<app::AppState> state = test::load_temp_state(dir);

  // The answer of one synchronous call.
  static Outcome call(Bridge& bridge, std::string_view name, std::string_view args) {
    // The callback writes to this local variable, so the helper fits only calls that are answered
    // before `dispatch` returns. A task command would need `Answers` instead.
    std::optional<Outcome> answer;
    bridge.dispatch(name, args, nullptr, [&](Outcome outcome) { answer = std::move(outcome); });
    EXPECT_TRUE(answer) << name << " did not answer before dispatch returned";
    // The fallback is an ordinary error value, so after a missing answer the caller's comparison
    // fails too and the remaining checks still run.
    return answer.value_or(std::unexpected(std::string("no answer")));
  }
  // Only the store commands get a body here. The other names of the table stay known but empty,
  // which the test for missing commands relies on.
  Bridge store_bridge() {
    Registry registry;
    wiring::register_store_commands(registry);
    return Bridge(*state, std::move(registry));
  }
};

TEST(CommandTable, NamesEachCommandOnceAndThoseOnTheWindowsThread) {
  const auto& table = command_table();
  std::set<std::string> names, sync, window;
  for (const CommandSpec& spec : table) {
    names.insert(spec.name);
    if (spec.path == Path::sync) sync.insert(spec.name);
    if (spec.takes_window) window.insert(spec.name);
  }
  // The set drops duplicates, so a name listed twice would make it smaller than the table.
  EXPECT_EQ(names.size(), table.size());
  // Only the store commands answer on the window's thread: anything else there
  // would freeze the window for a download.
  EXPECT_EQ(sync, (std::set<std::string>{"list_profiles", "get_active_profile", "set_active_profile",
                                         "create_offline_profile", "delete_profile", "get_settings",
                                         "save_settings", "list_installed_modpacks", "delete_modpack",
                                         "remove_item_from_modpack"}));
  EXPECT_EQ(window, (std::set<std::string>{"install_modpack", "import_curseforge_modpack",
                                           "install_curseforge_modpack", "launch_game"}));
  const CommandSpec* add = find_command("add_item_to_modpack");
  ASSERT_NE(add, nullptr);
  std::vector<std::string> keys;
  for (const ArgSpec& arg : add->args) keys.push_back(arg.key);
  // A vector is compared, so the order of the keys is fixed as well as their spelling.
  EXPECT_EQ(keys, (std::vector<std::string>{"modpackId", "projectId", "projectType", "title", "description",
                                            "iconUrl", "clientSide", "serverSide"}));
  // The lookup is case-sensitive.
  EXPECT_EQ(find_command("List_profiles"), nullptr);
}

TEST_F(BridgeTest, UnknownNamesAndCommandsWithoutBodyAreNotFound) {
  Bridge bridge = store_bridge();
  // The first three are not in the table: one differs by a capital letter, one by a trailing space
  // and one is empty. The last two are in the table but have no body in this bridge. The caller
  // gets the same text for both kinds.
  for (const char* name : {"List_profiles", "list_profiles ", "", "launch_game", "fetch_versions"}) {
    EXPECT_EQ(call(bridge, name, "{}"), std::unexpected("command " + std::string(name) + " not found"));
  }
}

// Both are wiring mistakes, caught when the table is built at start.
TEST_F(BridgeTest, RegistryRefusesANameOutsideTheTableAndASecondBody) {
  // Each body returns its own number, so the final call can tell which one the registry kept.
  auto answering = [](int n) { return [n](Context&, const Arguments&) -> Outcome { return n; }; };
  Registry registry;
  // The name lacks the final `s` of `list_profiles`; a slip like this must throw at registration
  // and not leave a command that can never be reached.
  EXPECT_THROW(registry.add("list_profile", answering(0)), std::invalid_argument);
  registry.add("get_settings", answering(1));
  EXPECT_THROW(registry.add("get_settings", answering(2)), std::invalid_argument);
  Bridge bridge(*state, std::move(registry));
  // The answer 1 shows that the refused second registration left the first body in place.
  EXPECT_EQ(call(bridge, "get_settings", "{}"), Outcome(1));
}

TEST_F(BridgeTest, RejectionTextsOfSaveSettingsLeaveTheSettingsUnchanged) {
  Bridge bridge = store_bridge();
  const app::AppSettings before = state->settings.copy();
  // The rejection names the argument first and the reason after it; most cases below fail on
  // `ramMb`, so they share this beginning.
  const std::string prefix = "invalid args `ramMb` for command `save_settings`: ";
  struct Case {
    std::string args;
    std::string text;
  };
  // Keys are checked in the order ramMb, gameDir, githubToken, and the first bad one is reported:
  // with `gameDir` absent and `githubToken` set to 5, the text is about `gameDir`. A whole number
  // written as `4096.0` still counts as floating point, and 4294967296 is one more than a u32 can
  // hold.
  const Case cases[] = {
      {R"({"gameDir": "/g", "githubToken": ""})",
       prefix + "command save_settings missing required key ramMb"},
      {"{}", prefix + "command save_settings missing required key ramMb"},
      {R"({"ramMb": null, "gameDir": "/g", "githubToken": ""})", prefix + "invalid type: null, expected u32"},
      {R"({"ramMb": "4096", "gameDir": "/g", "githubToken": ""})",
       prefix + R"(invalid type: string "4096", expected u32)"},
      {R"({"ramMb": 4096.5, "gameDir": "/g", "githubToken": ""})",
       prefix + "invalid type: floating point `4096.5`, expected u32"},
      {R"({"ramMb": 4096.0, "gameDir": "/g", "githubToken": ""})",
       prefix + "invalid type: floating point `4096.0`, expected u32"},
      {R"({"ramMb": -1, "gameDir": "/g", "githubToken": ""})",
       prefix + "invalid value: integer `-1`, expected u32"},
      {R"({"ramMb": 4294967296, "gameDir": "/g", "githubToken": ""})",
       prefix + "invalid value: integer `4294967296`, expected u32"},
      {R"({"ramMb": 1, "githubToken": 5})",
       "invalid args `gameDir` for command `save_settings`: command save_settings missing required key "
       "gameDir"},
      {R"({"ramMb": 1, "gameDir": "/g", "githubToken": 5})",
       "invalid args `githubToken` for command `save_settings`: invalid type: integer `5`, expected a "
       "string"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(bridge, "save_settings", c.args), std::unexpected(c.text)) << c.args;
  }
  // Memory and disk are checked separately, since a rejected call could have changed either one.
  EXPECT_EQ(state->settings.copy(), before);
  EXPECT_FALSE(std::filesystem::exists(dir / "config" / "settings.json"));

  // The same command with valid arguments goes through, which shows that the rejections above came
  // from the arguments. The unknown key `state` is ignored, an empty token is accepted, and the
  // answer uses `ram_mb` where the argument was `ramMb`.
  auto accepted =
      call(bridge, "save_settings", R"({"ramMb": 70000, "gameDir": "/g", "githubToken": "", "state": 1})");
  ASSERT_TRUE(accepted);
  EXPECT_EQ((*accepted)["ram_mb"], 70000);
}

TEST_F(BridgeTest, OptionalKeysMayBeAbsentOrNullAndExtraKeysAreIgnored) {
  Registry registry;
  std::vector<std::optional<std::string>> seen;
  std::mutex mutex;
  std::condition_variable done;
  // Absent and null must look the same to the body: `optional_text` gives an empty optional for
  // both. The lock is needed because several calls may be inside at once.
  registry.add("search_content", [&](Context&, const Arguments& args) -> Outcome {
    std::lock_guard guard(mutex);
    seen.push_back(args.optional_text("gameVersion"));
    seen.push_back(args.optional_text("loader"));
    done.notify_all();
    return json::Value::array();
  });
  Bridge bridge(*state, std::move(registry));
  Answers answers;
  bridge.dispatch("search_content", R"({"query": "q", "projectType": "mod"})", nullptr, answers.channel());
  bridge.dispatch("search_content",
                  R"({"query": "q", "projectType": "mod", "gameVersion": null, "loader": null})", nullptr,
                  answers.channel());
  bridge.dispatch(
      "search_content",
      R"({"query": "q", "projectType": "mod", "gameVersion": "1.20.1", "loader": "fabric", "extra": [1]})",
      nullptr, answers.channel());
  bridge.dispatch("search_content", R"({"query": "q", "projectType": "mod", "loader": 3})", nullptr,
                  answers.channel());
  // Four calls mean four answers, the rejected one included. A body stores its values before it
  // answers, so `seen` is complete from here on.
  auto outcomes = answers.await(4);
  int rejected = 0;
  for (const Outcome& outcome : outcomes) {
    if (!outcome) {
      ++rejected;
      EXPECT_EQ(
          outcome.error(),
          "invalid args `loader` for command `search_content`: invalid type: integer `3`, expected a string");
    }
  }
  EXPECT_EQ(rejected, 1);
  // Three accepted calls store two values each: four empty ones from the first two calls, and
  // `1.20.1` and `fabric` from the third. The rejected call adds none, because its body never ran.
  std::multiset<std::optional<std::string>> values(seen.begin(), seen.end());
  EXPECT_EQ(values, (std::multiset<std::optional<std::string>>{std::nullopt, std::nullopt, std::nullopt,
                                                               std::nullopt, "1.20.1", "fabric"}));
}

TEST_F(BridgeTest, TaskArgumentRejectionsNeverStartTheBody) {
  Registry registry;
  // Atomic because the bodies would run as tasks, away from the test's thread.
  std::atomic<int> started = 0;
  auto body = [&](Context&, const Arguments&) -> Outcome {
    ++started;
    return nullptr;
  };
  registry.add("add_item_to_modpack", body);
  registry.add("poll_microsoft_login", body);
  registry.add("install_modpack", body);
  registry.add("search_modpacks", body);
  Bridge bridge(*state, std::move(registry));
  struct Case {
    std::string name, args, text;
  };
  // A null is refused for the required `query` as a wrong type, not as a missing key, unlike the
  // optional keys in the test above. The interval is unsigned and whole, so -1 is an invalid value
  // while 5.5 and the string "5" are invalid types.
  const Case cases[] = {
      {"add_item_to_modpack", R"({"modpackId": "m", "projectType": "mod"})",
       "invalid args `projectId` for command `add_item_to_modpack`: command add_item_to_modpack missing "
       "required key projectId"},
      {"install_modpack", R"({"title": "t"})",
       "invalid args `projectId` for command `install_modpack`: command install_modpack missing required key "
       "projectId"},
      {"search_modpacks", R"({"query": null})",
       "invalid args `query` for command `search_modpacks`: invalid type: null, expected a string"},
      {"poll_microsoft_login", R"({"deviceCode": "d", "interval": -1})",
       "invalid args `interval` for command `poll_microsoft_login`: invalid value: integer `-1`, expected "
       "u64"},
      {"poll_microsoft_login", R"({"deviceCode": "d", "interval": 5.5})",
       "invalid args `interval` for command `poll_microsoft_login`: invalid type: floating point `5.5`, "
       "expected u64"},
      {"poll_microsoft_login", R"({"deviceCode": "d", "interval": "5"})",
       R"(invalid args `interval` for command `poll_microsoft_login`: invalid type: string "5", expected u64)"},
  };
  Answers answers;
  for (const Case& c : cases) bridge.dispatch(c.name, c.args, nullptr, answers.channel());
  auto outcomes = answers.await(std::size(cases));
  std::multiset<std::string> texts, expected;
  // A call that wrongly succeeds shows up as "accepted", which matches none of the expected texts.
  for (const Outcome& outcome : outcomes) texts.insert(outcome ? std::string("accepted") : outcome.error());
  for (const Case& c : cases) expected.insert(c.text);
  EXPECT_EQ(texts, expected);
  // The count is read only after each call has been answered, so no body can still be about to
  // start.
  EXPECT_EQ(started, 0);
}

TEST_F(BridgeTest, ATaskRunsAfterDispatchHasReturned) {
  Registry registry;
  std::promise<void> dispatch_returned;
  // A shared future can be copied, so the body holds its own copy of the gate and the lambda
  // itself stays copyable.
  std::shared_future<void> gate = dispatch_returned.get_future().share();
  std::atomic<bool> ran_after_return = false;
  registry.add("fetch_versions", [&, gate](Context&, const Arguments&) -> Outcome {
    // If dispatch ran this inline it could not have returned yet: the wait
    // gives up instead of hanging and the flag stays false.
    ran_after_return = gate.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    return json::Value::array({"1.20.1"});
  });
  Bridge bridge(*state, std::move(registry));
  Answers answers;
  bridge.dispatch("fetch_versions", "{}", nullptr, answers.channel());
  // Nothing can have arrived yet, even if the task has already started, because the body is still
  // waiting at the gate. The gate must therefore be opened after this check.
  EXPECT_EQ(answers.size(), 0u);
  dispatch_returned.set_value();
  auto outcomes = answers.await(1);
  EXPECT_TRUE(ran_after_return);
  EXPECT_EQ(outcomes.at(0), json::Value::array({"1.20.1"}));
}

TEST_F(BridgeTest, TwoTasksRunAtTheSameTime) {
  Registry registry;
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by the mutex and never lowered, so the condition stays true for whichever call wakes
  // last.
  int inside = 0;
  registry.add("launch_game", [&](Context&, const Arguments&) -> Outcome {
    std::unique_lock lock(mutex);
    ++inside;
    // Wakes a call that came in earlier; the wait below then releases the mutex, which is what
    // lets the second call enter at all. If tasks ran one after another, the first would time out
    // after 30 seconds and answer false.
    changed.notify_all();
    // Each call waits for the other to be inside too: only concurrent runs get past.
    const bool met = changed.wait_for(lock, std::chrono::seconds(30), [&] { return inside >= 2; });
    return json::Value(met);
  });
  Bridge bridge(*state, std::move(registry));
  Answers answers;
  // One call leaves out `modpackId` and the next passes null; both must get as far as the body.
  bridge.dispatch("launch_game", R"({"profileId": "p", "version": "1.20.1"})", nullptr, answers.channel());
  bridge.dispatch("launch_game", R"({"profileId": "p", "version": "1.20.1", "modpackId": null})", nullptr,
                  answers.channel());
  for (const Outcome& outcome : answers.await(2)) EXPECT_EQ(outcome, json::Value(true));
}

TEST_F(BridgeTest, WindowGoesOnlyToCommandsThatReportProgress) {
  // The sink does nothing, because the test only looks at whether a body receives a window, not at
  // what is sent to it.
  struct Sink : progress::EventSink {
    void emit(std::string_view, std::string) override {}
  };
  Registry registry;
  std::mutex mutex;
  std::map<std::string, bool> got_window;
  for (const char* name : {"install_modpack", "search_modpacks"}) {
    // The name is copied into the body, since the loop variable is gone by the time a task runs.
    registry.add(name, [&, name = std::string(name)](Context& context, const Arguments&) -> Outcome {
      std::lock_guard guard(mutex);
      got_window[name] = context.window != nullptr;
      return nullptr;
    });
  }
  Bridge bridge(*state, std::move(registry));
  Answers answers;
  auto window = std::make_shared<Sink>();
  // Both calls pass the same window, so the difference seen by the bodies comes from the command
  // table and not from the caller.
  bridge.dispatch("install_modpack", R"({"projectId": "p", "title": "t"})", window, answers.channel());
  bridge.dispatch("search_modpacks", R"({"query": "q"})", window, answers.channel());
  answers.await(2);
  std::lock_guard guard(mutex);
  EXPECT_TRUE(got_window["install_modpack"]);
  EXPECT_FALSE(got_window["search_modpacks"]);
}

TEST_F(BridgeTest, AThrowingBodyAnswersAnInternalErrorAndTheNextCallIsServed) {
  Registry registry;
  std::atomic<int> calls = 0;
  auto flaky = [&](Context&, const Arguments&) -> Outcome {
    // Only the first call throws. The second goes through the same body and must get a normal
    // answer, which shows that the failure left the bridge usable.
    if (calls++ == 0) throw std::runtime_error("boom");
    return json::Value("ok");
  };
  registry.add("get_settings", flaky);
  // An int is not a `std::exception` and has no message, so the answer falls back to the fixed
  // text for unknown exceptions.
  registry.add("fetch_versions", [](Context&, const Arguments&) -> Outcome { throw 42; });
  registry.add("search_modpacks",
               [](Context&, const Arguments&) -> Outcome { throw std::logic_error("panne"); });
  Bridge bridge(*state, std::move(registry));

  EXPECT_EQ(call(bridge, "get_settings", "{}"), std::unexpected(std::string("erreur interne: boom")));
  EXPECT_EQ(call(bridge, "get_settings", "{}"), json::Value("ok"));

  // The two calls above took the synchronous path; these two run as tasks, where an exception that
  // escaped would otherwise end the program.
  Answers answers;
  bridge.dispatch("fetch_versions", "{}", nullptr, answers.channel());
  bridge.dispatch("search_modpacks", R"({"query": "q"})", nullptr, answers.channel());
  std::multiset<std::string> texts;
  for (const Outcome& outcome : answers.await(2)) texts.insert(outcome ? "accepted" : outcome.error());
  EXPECT_EQ(texts,
            (std::multiset<std::string>{"erreur interne: exception inconnue", "erreur interne: panne"}));
}

// A channel that cannot carry an answer (its value cannot be serialised,
// memory runs out) throws, having sent nothing: the call is answered with that
// failure instead, or with the bare internal error when that cannot be
// carried either. One answer reaches the page, on either path.
TEST_F(BridgeTest, AnAnswerTheChannelCannotCarryIsReplacedByTheFailure) {
  Registry registry;
  const auto answering = [](Context&, const Arguments&) -> Outcome { return json::Value::array({"1.20.1"}); };
  registry.add("get_settings", answering);
  registry.add("fetch_versions", answering);
  Bridge bridge(*state, std::move(registry));
  // With one refusal the second try carries the text of the exception; with two, the third try
  // carries the bare text. That first text contains what `std::bad_alloc` says of itself, wording
  // the standard leaves to the library. The last case has no body at all: even a not-found answer
  // goes through the same replacement.
  const struct {
    std::string name;
    int refused;  // how many answers the channel cannot carry
    std::string text;
  } cases[] = {
      {"get_settings", 1, "erreur interne: std::bad_alloc"},    {"get_settings", 2, "erreur interne"},
      {"fetch_versions", 1, "erreur interne: std::bad_alloc"},  {"fetch_versions", 2, "erreur interne"},
      {"no_such_command", 1, "erreur interne: std::bad_alloc"},
  };
  for (const auto& c : cases) {
    std::mutex mutex;
    std::condition_variable changed;
    int tries = 0;
    std::vector<Outcome> carried;
    bridge.dispatch(c.name, "{}", nullptr, [&](Outcome outcome) {
      std::lock_guard guard(mutex);
      // With `refused` at 1, the first try sees 0 < 1 and throws, and the second sees 1 < 1 and is
      // kept. The throw comes before the push, so a refused answer leaves no trace.
      if (tries++ < c.refused) throw std::bad_alloc();
      carried.push_back(std::move(outcome));
      changed.notify_all();
    });
    // A synchronous call has already answered by now and the wait returns at once; a task may
    // still be running. The time limit turns a lost answer into a failed test instead of a hang.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return !carried.empty(); }))
        << c.name << " refused " << c.refused << " times: never answered";
    EXPECT_EQ(carried, std::vector<Outcome>{std::unexpected(c.text)}) << c.name << " refused " << c.refused;
    // The count must be exact: fewer tries would mean a skipped fallback, more would mean that the
    // bridge kept sending after an answer had got through.
    EXPECT_EQ(tries, c.refused + 1) << c.name;
  }
}

TEST_F(BridgeTest, ArgumentTextThatIsNotJsonIsRejectedBeforeTheBody) {
  Bridge bridge = store_bridge();
  // The argument text is parsed even for `get_settings`, which is called elsewhere with an empty
  // object, so broken JSON is an error here too.
  auto outcome = call(bridge, "get_settings", "{oops");
  ASSERT_FALSE(outcome);
  // Only the beginning is compared, because the rest is the detail of the parse failure. No
  // argument is named, as none could be read.
  EXPECT_TRUE(outcome.error().starts_with("invalid args for command `get_settings`: ")) << outcome.error();
  EXPECT_TRUE(call(bridge, "get_settings", ""));  // no text: no arguments
}

}  // namespace
}  // namespace velmora::bridge
