// `fetch_versions` through the real bridge and start-up, run as its own
// process in a portable folder whose "services.json" points at a fake manifest.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/fake_server.h"
#include "support/temp_dir.h"

extern char** environ;

namespace velmora {
namespace {

struct RunResult {
  int status = -1;
  std::string out;
};

RunResult invoke(const test::TempDir& dir, const std::string& meta, const std::string& command) {
  const auto binary = dir / "velmora-invoke";
  if (!std::filesystem::exists(binary)) std::filesystem::copy_file(VELMORA_INVOKE_PATH, binary);
  test::write_text(dir / ".portable", "");
  test::write_text(dir / "config" / "services.json", "{\"game_meta\": \"" + meta + "\"}");
  std::vector<std::string> env{"HOME=" + (dir / "home").string(), "XDG_DATA_HOME=" + (dir / "user-data").string(),
                               "XDG_CONFIG_HOME=" + (dir / "user-config").string()};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (!text.starts_with("HOME=") && !text.starts_with("XDG_")) env.push_back(text);
  }
  std::vector<std::string> argv{binary.string(), command};
  auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
  };
  auto argv_p = pointers(argv);
  auto env_p = pointers(env);
  const auto out_path = dir / "stdout.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  RunResult result;
  if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv_p.data(), env_p.data()) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = test::read_text(out_path);
  return result;
}

TEST(FetchVersionsHarness, AnswersTheJsonArrayOrTheText) {
  test::FakeServer server;
  server.get("/mc/game/version_manifest_v2.json",
             test::Reply{200, R"({"versions":[{"id":"1.21.1","type":"release","url":"u","releaseTime":"2024-08-08T12:24:45+00:00"},)"
                              R"({"id":"24w33a","type":"snapshot","url":"v","releaseTime":"t"}]})"});
  test::TempDir dir;
  RunResult listed = invoke(dir, server.url(), "fetch_versions");
  EXPECT_EQ(listed.status, 0) << listed.out;
  EXPECT_EQ(listed.out,
            R"([{"id":"1.21.1","version_type":"release","release_time":"2024-08-08T12:24:45+00:00"},)"
            R"({"id":"24w33a","version_type":"snapshot","release_time":"t"}])"
            "\n");

  const std::string closed = "http://127.0.0.1:" + std::to_string(test::closed_port());
  RunResult failed = invoke(dir, closed, "fetch_versions");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "erreur réseau: error sending request for url (" + closed + "/mc/game/version_manifest_v2.json)\n");
}

}  // namespace
}  // namespace velmora
