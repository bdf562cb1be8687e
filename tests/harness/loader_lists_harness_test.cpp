// The loader list commands through the real bridge, in a portable harness
// whose "services.json" points every loader service at a fake.

#include <gtest/gtest.h>

#include "support/fake_server.h"
#include "support/portable_harness.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::Reply;

// Gtest builds the fixture anew for each test, so no services file or canned reply carries over to
// the next one.
class LoaderCommands : public testing::Test {
 protected:
  // Call it before the first run, since the harness process reads the file itself. One server
  // plays four services: Fabric gets the bare base and the others a path prefix, so a Quilt
  // request arrives under /quilt. The base is pasted into the JSON unescaped and must hold no
  // quote or backslash.
  void point_services_at(const std::string& base) {
    test::write_text(harness_ / "config" / "services.json",
                     R"({"fabric_meta": ")" + base + R"(", "quilt_meta": ")" + base +
                         R"(/quilt", "forge_maven": ")" + base + R"(/forge", "neoforge_maven": ")" + base +
                         R"(/neo"})");
  }
  test::FakeServer server_;
  test::PortableHarness harness_{VELMORA_INVOKE_PATH};
};

TEST_F(LoaderCommands, LoadersForVersionLeavesOutNeoForgeWithoutVersions) {
  point_services_at(server_.url());
  const std::string entry = R"([{"loader": {"version": "0.15.11"}}])";
  server_.get("/v2/versions/loader/1.20.1", Reply{200, entry});
  server_.get("/quilt/v3/versions/loader/1.20.1", Reply{200, entry});
  server_.get("/forge/net/minecraftforge/forge/maven-metadata.xml",
              Reply{200, "<versions><version>1.20.1-47.2.0</version></versions>", "application/xml"});
  // This list is answered with 200 but holds only 21.1.5, so NeoForge drops out for want of a
  // 1.20.1 build and not because a request failed.
  server_.get("/neo/releases/net/neoforged/neoforge/maven-metadata.xml",
              Reply{200, "<versions><version>21.1.5</version></versions>", "application/xml"});

  const test::HarnessRun run = harness_.run({"get_loaders_for_version", R"({"gameVersion":"1.20.1"})"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "[\"fabric\",\"quilt\",\"forge\"]\n");

  const test::HarnessRun versions =
      harness_.run({"get_loader_versions", R"({"gameVersion":"1.20.1","loader":"forge"})"});
  EXPECT_EQ(versions.status, 0) << versions.out << versions.err;
  EXPECT_EQ(versions.out, "[\"47.2.0\"]\n");
}

TEST_F(LoaderCommands, AListWithoutAnAnswerIsANetworkError) {
  point_services_at("http://127.0.0.1:" + std::to_string(test::closed_port()));
  const test::HarnessRun run =
      harness_.run({"get_loader_versions", R"({"gameVersion":"1.20.1","loader":"quilt"})"});
  EXPECT_EQ(run.status, 1);
  // rfind from position 0 is a prefix test; what follows holds a URL whose port is picked at run
  // time.
  EXPECT_EQ(run.out.rfind("erreur réseau: error sending request for url (", 0), 0u) << run.out;

  // With the same dead services this command still succeeds: a loader whose list cannot be fetched
  // is left out.
  const test::HarnessRun loaders = harness_.run({"get_loaders_for_version", R"({"gameVersion":"1.20.1"})"});
  EXPECT_EQ(loaders.status, 0) << loaders.out;
  EXPECT_EQ(loaders.out, "[]\n");
}

}  // namespace
}  // namespace velmora
