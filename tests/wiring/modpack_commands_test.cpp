// The Modrinth search and version commands through the bridge, as the page
// calls them: argument keys in, result shapes out.
#include "wiring/modpack_commands.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "support/dispatch.h"
#include "support/fake_server.h"
#include "support/modpack_state.h"

namespace velmora {
namespace {

using test::Reply;

// One state and one bridge serve the whole test, so calls within it share them.
class ModpackCommands : public testing::Test {
 protected:
  ModpackCommands() {
    bridge::Registry registry;
    wiring::register_modpack_commands(registry);
    bridge_ = std::make_unique<bridge::Bridge>(*state_, std::move(registry));
  }

  bridge::Outcome call(std::string_view name, std::string_view args) {
    return test::dispatch_and_wait(*bridge_, name, args);
  }

  test::TempDir dir_;
  test::FakeServer server_;
  // Member initializers run in declaration order and before the constructor's body. The folder and
  // the server therefore have to be declared above this line, and the state exists when the body
  // builds the bridge on it.
  std::unique_ptr<app::AppState> state_ = test::modpack_state(dir_, server_.url() + "/v2");
  std::unique_ptr<bridge::Bridge> bridge_;
};

TEST_F(ModpackCommands, SearchContentPassesItsArgumentsAndAnswersThePagesRecords) {
  server_.get("/v2/search",
              Reply{200, R"({"hits": [{"project_id": "AANobbMI", "title": "Sodium", "description": "d",
      "author": "jelly", "downloads": 5, "icon_url": "https://i", "client_side": "required", "extra": [1]}]})"});
  auto found = call("search_content",
                    R"({"query": "sodium", "projectType": "mod", "gameVersion": null, "loader": "fabric"})");
  ASSERT_TRUE(found) << found.error();
  // The unknown "extra" field is dropped, and "server_side", missing from the reply, is answered
  // as null.
  EXPECT_EQ(
      json::compact(*found),
      R"([{"project_id":"AANobbMI","title":"Sodium","description":"d","icon_url":"https://i","author":"jelly",)"
      R"("downloads":5,"client_side":"required","server_side":null}])");
  // Decoded, the facets are [["project_type:mod"],["categories:fabric"]]: one inner list for each
  // filter, and none for the null gameVersion.
  EXPECT_EQ(
      server_.requests().at(0).query,
      "query=sodium&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22categories%3Afabric%22%5D%5D&limit=20");

  // Drops the recorded requests, so that at(0) below is the second search; the reply set for the
  // path still serves.
  server_.clear_requests();
  ASSERT_TRUE(call("search_modpacks", R"({"query": "sky"})"));
  EXPECT_EQ(server_.requests().at(0).query,
            "query=sky&facets=%5B%5B%22project_type%3Amodpack%22%5D%5D&limit=20");
}

TEST_F(ModpackCommands, VersionsDropTheirFilesAndFailuresAnswerTheirText) {
  server_.get("/v2/project/p1/version",
              Reply{200, R"([{"id": "v1", "version_number": "1.0", "game_versions": ["1.20.1"],
      "loaders": ["fabric"], "files": [{"url": "u", "filename": "f", "primary": true}]}])"});
  auto versions = call("get_modpack_versions", R"({"projectId": "p1"})");
  ASSERT_TRUE(versions) << versions.error();
  // The files are part of the server's reply but not of the page's record.
  EXPECT_EQ(json::compact(*versions),
            R"([{"id":"v1","version_number":"1.0","game_versions":["1.20.1"],"loaders":["fabric"]}])");

  server_.get("/v2/project/p2/version", Reply{404, R"({"error": "not_found"})"});
  auto refused = call("get_modpack_versions", R"({"projectId": "p2"})");
  ASSERT_FALSE(refused);
  // The 404 body is an object where a list of versions is expected, so the page gets the decoding
  // text and neither the status nor "not_found".
  EXPECT_EQ(refused.error(), "erreur réseau: error decoding response body");
  // An id that no installed modpack has is answered with an error, not with an empty value.
  EXPECT_EQ(call("refresh_modpack_side_info", R"({"modpackId": "none"})").error(), "modpack introuvable");
}

}  // namespace
}  // namespace velmora
