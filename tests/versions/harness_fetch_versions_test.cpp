// `fetch_versions` through the real bridge and start-up, run as its own
// process in a portable folder whose "services.json" points at a fake manifest.

#include <gtest/gtest.h>

#include "support/fake_server.h"
#include "support/portable_harness.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using RunResult = test::HarnessRun;

// Each run points the portable folder's "services.json" at `meta` first.
RunResult invoke(const test::PortableHarness& harness, const std::string& meta, const std::string& command) {
  test::write_text(harness / "config" / "services.json", "{\"game_meta\": \"" + meta + "\"}");
  return harness.run({command});
}

TEST(FetchVersionsHarness, AnswersTheJsonArrayOrTheText) {
  test::FakeServer server;
  server.get(
      "/mc/game/version_manifest_v2.json",
      test::Reply{
          200,
          R"({"versions":[{"id":"1.21.1","type":"release","url":"u","releaseTime":"2024-08-08T12:24:45+00:00"},)"
          R"({"id":"24w33a","type":"snapshot","url":"v","releaseTime":"t"}]})"});
  test::PortableHarness dir{VELMORA_INVOKE_PATH};
  RunResult listed = invoke(dir, server.url(), "fetch_versions");
  EXPECT_EQ(listed.status, 0) << listed.out;
  EXPECT_EQ(listed.out,
            R"([{"id":"1.21.1","version_type":"release","release_time":"2024-08-08T12:24:45+00:00"},)"
            R"({"id":"24w33a","version_type":"snapshot","release_time":"t"}])"
            "\n");

  const std::string closed = "http://127.0.0.1:" + std::to_string(test::closed_port());
  RunResult failed = invoke(dir, closed, "fetch_versions");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "erreur réseau: error sending request for url (" + closed +
                            "/mc/game/version_manifest_v2.json)\n");
}

}  // namespace
}  // namespace velmora
