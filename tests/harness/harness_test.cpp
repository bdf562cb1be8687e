// The command-line harness, run as a separate process in a fresh portable folder.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/settings_store.h"
#include "platform/crypto/seal.h"
#include "support/temp_dir.h"

extern char** environ;

namespace velmora {
namespace {

using test::read_text;
using test::TempDir;

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// A portable copy of the harness: the binary with a ".portable" marker beside it.
struct PortableHarness {
  TempDir dir;
  std::filesystem::path binary = dir / "velmora-invoke";

  PortableHarness() {
    std::filesystem::copy_file(VELMORA_INVOKE_PATH, binary);
    test::write_text(dir / ".portable", "");
  }

  // The seal key goes to a per-user data folder inside the temporary folder.
  RunResult run(const std::vector<std::string>& args) const {
    std::vector<std::string> env{"HOME=" + (dir / "home").string(), "XDG_DATA_HOME=" + (dir / "user-data").string(),
                                 "XDG_CONFIG_HOME=" + (dir / "user-config").string()};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      if (!text.starts_with("HOME=") && !text.starts_with("XDG_")) env.push_back(text);
    }
    std::vector<std::string> argv{binary.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto pointers = [](std::vector<std::string>& texts) {
      std::vector<char*> out;
      for (auto& t : texts) out.push_back(t.data());
      out.push_back(nullptr);
      return out;
    };
    auto argv_p = pointers(argv);
    auto env_p = pointers(env);

    const auto out_path = dir / "stdout.txt", err_path = dir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    RunResult result;
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv_p.data(), env_p.data()) == 0) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = read_text(out_path);
    result.err = read_text(err_path);
    return result;
  }
};

TEST(Harness, SaveThenGetSettingsInAFreshPortableFolder) {
  PortableHarness harness;
  EXPECT_FALSE(std::filesystem::exists(harness.dir / "config"));

  const RunResult saved = harness.run({"save_settings", R"({"ramMb": 6144, "gameDir": "/jeux/mc", "githubToken": "ghp_abc"})"});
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
  auto settings = parse_settings(stored, user_key);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->github_token, "ghp_abc");
}

TEST(Harness, RejectionsPrintTheTextAndExitWithOne) {
  PortableHarness harness;
  const RunResult unknown = harness.run({"List_profiles"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "command List_profiles not found\n");

  const RunResult bad = harness.run({"save_settings", R"({"ramMb": -1, "gameDir": "/g", "githubToken": ""})"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "invalid args `ramMb` for command `save_settings`: invalid value: integer `-1`, expected u32\n");
  EXPECT_FALSE(std::filesystem::exists(harness.dir / "config" / "settings.json"));

  EXPECT_EQ(harness.run({}).status, 2);
}

}  // namespace
}  // namespace velmora
