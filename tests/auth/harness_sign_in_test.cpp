// The whole road through the command-line harness, one process per command:
// sign in against the fake services, then start the fake game with that account.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/mirror.h"
#include "platform/json/json.h"
#include "sign_in_fakes.h"
#include "support/temp_dir.h"

extern char** environ;

namespace velmora::auth {
namespace {

using namespace fake;

struct HarnessRun {
  int status = -1;
  std::string out;
  std::string err;
};

// A portable copy of velmora-invoke in a fresh folder; the seal key goes to a
// per-user data folder inside it.
class Harness {
 public:
  Harness() {
    std::filesystem::copy_file(VELMORA_INVOKE_PATH, binary_);
    test::write_text(dir_ / ".portable", "");
  }

  const std::filesystem::path& dir() const { return dir_.path(); }

  HarnessRun run(std::vector<std::string> args) const {
    std::vector<std::string> env{"HOME=" + (dir_ / "home").string(), "XDG_DATA_HOME=" + (dir_ / "user-data").string(),
                                 "XDG_CONFIG_HOME=" + (dir_ / "user-config").string()};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      if (!text.starts_with("HOME=") && !text.starts_with("XDG_")) env.push_back(text);
    }
    args.insert(args.begin(), binary_.string());
    auto argv = pointers(args);
    auto envp = pointers(env);
    const auto out = dir_ / "stdout.txt";
    const auto err = dir_ / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    HarnessRun result;
    pid_t pid = 0;
    if (posix_spawn(&pid, binary_.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = test::read_text(out);
    result.err = test::read_text(err);
    return result;
  }

 private:
  static std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
  }

  test::TempDir dir_;
  std::filesystem::path binary_ = dir_ / "velmora-invoke";
};

json::Value answer_of(const HarnessRun& run) {
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  return nlohmann::ordered_json::parse(run.out);
}

TEST(SignInHarness, SignedInAccountStartsTheGame) {
  SignInFakes fakes;
  test::Mirror mirror;
  Harness harness;
  json::Value services = nlohmann::ordered_json::parse(mirror.services_json());
  services["microsoft_login"] = fakes.server.url();
  services["xbox_user_auth"] = fakes.server.url();
  services["xbox_xsts"] = fakes.server.url();
  services["minecraft_services"] = fakes.server.url();
  services["microsoft_client_id"] = "test-client";
  test::write_text(harness.dir() / "config" / "services.json", services.dump());

  const std::string game_dir = (harness.dir() / "game").string();
  json::Value settings = {{"ramMb", 256}, {"gameDir", game_dir}, {"githubToken", ""}};
  answer_of(harness.run({"save_settings", settings.dump()}));

  const json::Value info = answer_of(harness.run({"start_microsoft_login"}));
  EXPECT_EQ(info["device_code"], device_code);
  json::Value poll = {{"deviceCode", info["device_code"]}, {"interval", info["interval"]}};
  const HarnessRun polled = harness.run({"poll_microsoft_login", poll.dump()});
  const json::Value profile = answer_of(polled);
  EXPECT_EQ(profile["kind"], "Microsoft");
  EXPECT_EQ(profile["access_token"], game_token);
  EXPECT_EQ(polled.err.find(secret_marker), std::string::npos) << polled.err;

  const std::string stored = test::read_text(harness.dir() / "config" / "profiles.json");
  EXPECT_EQ(stored.find(game_token), std::string::npos) << stored;
  EXPECT_NE(stored.find(R"("access_token": "sealed:v1:)"), std::string::npos) << stored;
  EXPECT_NE(stored.find(profile["id"].get<std::string>()), std::string::npos) << stored;

  json::Value launch = {{"profileId", profile["id"]}, {"version", "1.20.1"}};
  const HarnessRun launched = harness.run({"launch_game", launch.dump()});
  EXPECT_EQ(launched.status, 0) << launched.out << launched.err;
  EXPECT_EQ(launched.out, "null\n");
  EXPECT_EQ(launched.err.find(secret_marker), std::string::npos) << launched.err;

  // The game ended at once, so its log is whole once the launch has answered.
  const std::string log = test::read_text(std::filesystem::path(game_dir) / "java-stdout.log");
  const std::string args = "\narg=--username\narg=" + std::string(player_name) + "\narg=--uuid\narg=" + player_id +
                           "\narg=--accessToken\narg=" + game_token + "\narg=--userType\narg=msa\n";
  EXPECT_NE(log.find(args), std::string::npos) << log;
}

}  // namespace
}  // namespace velmora::auth
