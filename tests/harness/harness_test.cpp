// The command-line harness, run as a separate process in a fresh portable folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/settings_store.h"
#include "platform/crypto/seal.h"
#include "support/portable_harness.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::read_text;
using test::TempDir;

using RunResult = test::HarnessRun;

// A portable copy of the harness; the seal key goes to a per-user data folder
// inside its temporary folder.
struct PortableHarness {
  test::PortableHarness runner{VELMORA_INVOKE_PATH};
  const std::filesystem::path& dir = runner.dir();

  RunResult run(const std::vector<std::string>& args) const { return runner.run(args); }
};

TEST(Harness, SaveThenGetSettingsInAFreshPortableFolder) {
  PortableHarness harness;
  EXPECT_FALSE(std::filesystem::exists(harness.dir / "config"));

  const RunResult saved =
      harness.run({"save_settings", R"({"ramMb": 6144, "gameDir": "/jeux/mc", "githubToken": "ghp_abc"})"});
  EXPECT_EQ(saved.status, 0) << saved.out << saved.err;
  EXPECT_EQ(saved.out, "{\"ram_mb\":6144,\"game_dir\":\"/jeux/mc\",\"github_token\":\"ghp_abc\"}\n");

  const RunResult got = harness.run({"get_settings"});
  EXPECT_EQ(got.status, 0) << got.out << got.err;
  EXPECT_EQ(got.out, saved.out);

  // Portable: the stores live beside the binary, the key in the user's own folder.
  const std::string stored = read_text(harness.dir / "config" / "settings.json");
  EXPECT_EQ(stored.find("ghp_abc"), std::string::npos);
  EXPECT_NE(stored.find("\"github_token\": \"sealed:v1:"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(harness.dir / "user-config"));
  const crypto::Sealer user_key(harness.dir / "user-data" / "velmora-launcher" / "seal.key");
  auto settings = app::parse_settings(stored, user_key);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->github_token, "ghp_abc");
}

TEST(Harness, RejectionsPrintTheTextAndExitWithOne) {
  PortableHarness harness;
  const RunResult unknown = harness.run({"List_profiles"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "command List_profiles not found\n");

  const RunResult bad =
      harness.run({"save_settings", R"({"ramMb": -1, "gameDir": "/g", "githubToken": ""})"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out,
            "invalid args `ramMb` for command `save_settings`: invalid value: integer `-1`, expected u32\n");
  EXPECT_FALSE(std::filesystem::exists(harness.dir / "config" / "settings.json"));

  EXPECT_EQ(harness.run({}).status, 2);
}

}  // namespace
}  // namespace velmora
