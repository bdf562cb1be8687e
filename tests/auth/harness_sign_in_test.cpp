// The whole road through the command-line harness, one process per command:
// sign in against the fake services, then start the fake game with that account.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/mirror.h"
#include "platform/json/json.h"
#include "sign_in_fakes.h"
#include "support/portable_harness.h"
#include "support/temp_dir.h"

namespace velmora::auth {
namespace {

using namespace fake;

using test::HarnessRun;

// A portable copy of velmora-invoke in a fresh folder; the seal key goes to a
// per-user data folder inside it.
class Harness {
 public:
  const std::filesystem::path& dir() const { return runner_.dir(); }
  HarnessRun run(std::vector<std::string> args) const { return runner_.run(std::move(args)); }

 private:
  test::PortableHarness runner_{VELMORA_INVOKE_PATH};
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
  const std::string args = "\narg=--username\narg=" + std::string(player_name) +
                           "\narg=--uuid\narg=" + player_id + "\narg=--accessToken\narg=" + game_token +
                           "\narg=--userType\narg=msa\n";
  EXPECT_NE(log.find(args), std::string::npos) << log;
}

}  // namespace
}  // namespace velmora::auth
