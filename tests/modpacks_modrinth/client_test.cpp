/*
 * Drives the Modrinth search and version-lookup functions against a local fake HTTP server and
 * compares both ends of the exchange. The fixture installs a canned search reply, a test may
 * replace it or add another route, the client is called with the server's base URL, and then the
 * recorded request, the returned value or the error text is checked. Recorded requests add up
 * within one test, so loops that inspect the request clear them before the next call. The last
 * tests cover how one downloadable file is picked from a version list.
 */
#include "modpacks/modrinth/client.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fake_server.h"

namespace velmora::modpacks {
namespace {

using test::Reply;

// Carries no client_side or server_side and a null icon_url, so the result built from it must have
// no value in those three optional fields.
constexpr const char* one_hit = R"({"hits": [{"project_id": "AANobbMI", "title": "Sodium", "description": "d",
    "author": "jellysquid3", "downloads": 42, "icon_url": null}], "total_hits": 1})";

// GoogleTest builds a new fixture object for each test, so replies and recorded requests do not
// leak from one test to the next.
class ModrinthClient : public testing::Test {
 protected:
  // Registering the same path again replaces this reply, which is how a test changes the answer in
  // mid-run.
  ModrinthClient() { server_.get("/v2/search", Reply{200, one_hit}); }
  std::string api() const { return server_.url() + "/v2"; }
  // Expects exactly one recorded request. The count check is an EXPECT because ASSERT macros
  // cannot be used in a function that returns a value, so after a wrong count the function still
  // goes on to take the first request.
  test::RecordedRequest only_request() const {
    EXPECT_EQ(server_.request_count(), 1u);
    return server_.requests().at(0);
  }
  test::FakeServer server_;
};

TEST_F(ModrinthClient, ModpackSearchSendsTheFormEncodedFacetsAndUserAgent) {
  auto hits = search_modrinth(api(), "sky block", "modpack", std::nullopt, std::nullopt);
  ASSERT_TRUE(hits) << hits.error().text();
  const test::RecordedRequest request = only_request();
  EXPECT_EQ(request.path, "/v2/search");
  // Form encoding turns the space into "+", and the facets decode to [["project_type:modpack"]]:
  // %5B and %5D are the brackets, %22 the quote, %3A the colon.
  EXPECT_EQ(request.query, "query=sky+block&facets=%5B%5B%22project_type%3Amodpack%22%5D%5D&limit=20");
  EXPECT_EQ(request.header("user-agent"), "velmora-launcher (contact via github)");
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ(hits->at(0), (ModpackSearchResult{"AANobbMI", "Sodium", "d", std::nullopt, "jellysquid3", 42,
                                              std::nullopt, std::nullopt}));
}

// Each given value adds its own inner array after the project type, the loader under "categories".
// The first case decodes to [["project_type:mod"],["versions:1.20.1"],["categories:fabric"]]. An
// empty string still counts as given and yields "versions:" or "categories:" with nothing after
// it; only nullopt leaves the facet out.
TEST_F(ModrinthClient, ContentSearchFacetsFollowWhatIsGiven) {
  struct Case {
    std::optional<std::string> game_version;
    std::optional<std::string> loader;
    std::string facets;
  };
  const std::vector<Case> cases{
      {"1.20.1", "fabric",
       "%5B%5B%22project_type%3Amod%22%5D%2C%5B%22versions%3A1.20.1%22%5D%2C%5B%22categories%3Afabric%22%5D%"
       "5D"},
      {"", std::nullopt, "%5B%5B%22project_type%3Amod%22%5D%2C%5B%22versions%3A%22%5D%5D"},
      {std::nullopt, "", "%5B%5B%22project_type%3Amod%22%5D%2C%5B%22categories%3A%22%5D%5D"},
      {std::nullopt, std::nullopt, "%5B%5B%22project_type%3Amod%22%5D%5D"},
  };
  for (const Case& c : cases) {
    // Without this the second pass would see two requests and only_request would fail.
    server_.clear_requests();
    ASSERT_TRUE(search_modrinth(api(), "", "mod", c.game_version, c.loader));
    EXPECT_EQ(only_request().query, "query=&facets=" + c.facets + "&limit=20");
  }
}

TEST_F(ModrinthClient, ValuesGoIntoTheFacetsUnchanged) {
  EXPECT_EQ(search_facets("mod", std::string("1.20 \"x\\"), std::nullopt),
            "[[\"project_type:mod\"],[\"versions:1.20 \"x\\\"]]");
}

// A 503 whose body holds a valid search record succeeds, while a 404 fails because its body has no
// "hits", not because of its status. The error text therefore speaks of decoding and never
// mentions the code.
TEST_F(ModrinthClient, TheStatusIsNotJudgedButTheBodyMustBeTheRecord) {
  server_.get("/v2/search", Reply{503, one_hit});
  EXPECT_TRUE(search_modrinth(api(), "q", "mod", std::nullopt, std::nullopt));
  server_.get("/v2/search", Reply{404, R"({"error": "not_found", "description": "x"})"});
  auto refused = search_modrinth(api(), "q", "mod", std::nullopt, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "erreur réseau: error decoding response body");
}

TEST_F(ModrinthClient, NothingListeningIsTheNetworkError) {
  // The full URL appears in the error, so the test also fixes how the path is joined to the base
  // and that no "?" is added when neither filter is given.
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/v2";
  auto versions = fetch_project_versions(closed, "p", std::nullopt, std::nullopt);
  ASSERT_FALSE(versions);
  EXPECT_EQ(versions.error().text(),
            "erreur réseau: error sending request for url (" + closed + "/project/p/version)");
}

TEST_F(ModrinthClient, VersionRequestTargets) {
  // An empty array is a valid version list, so the call succeeds with no entries and the loop can
  // concentrate on the request.
  server_.on("GET", "/v2/project/AABBCC/version", [](const test::RecordedRequest&) {
    return Reply{200, "[]"};
  });
  // Each filter is sent as a one-element JSON array: game_versions=%5B%221.20.1%22%5D decodes to
  // ["1.20.1"]. An absent filter drops its whole parameter, and with both absent the query is
  // empty.
  struct Case {
    std::optional<std::string> game_version;
    std::optional<std::string> loader;
    std::string query;
  };
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, ""},
      {"1.20.1", std::nullopt, "game_versions=%5B%221.20.1%22%5D"},
      {"1.20.1", "fabric", "game_versions=%5B%221.20.1%22%5D&loaders=%5B%22fabric%22%5D"},
  };
  for (const Case& c : cases) {
    server_.clear_requests();
    auto versions = fetch_project_versions(api(), "AABBCC", c.game_version, c.loader);
    ASSERT_TRUE(versions) << versions.error().text();
    EXPECT_TRUE(versions->empty());
    const test::RecordedRequest request = only_request();
    EXPECT_EQ(request.path, "/v2/project/AABBCC/version");
    EXPECT_EQ(request.query, c.query);
    EXPECT_EQ(request.header("user-agent"), "velmora-launcher (contact via github)");
  }
}

TEST_F(ModrinthClient, AProjectIdStaysOnePathSegment) {
  // Gives the search path a reply that would parse as a version list, so the outcome of the call
  // could not reveal an id that climbed out of its segment. The recorded path is what decides.
  server_.on("GET", "/v2/search", [](const test::RecordedRequest&) { return Reply{200, "[]"}; });
  auto versions = fetch_project_versions(api(), "../search?x=", std::nullopt, std::nullopt);
  const test::RecordedRequest request = only_request();
  EXPECT_NE(request.path, "/v2/search");
  // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
  // test.
  EXPECT_EQ(request.path.rfind("/v2/project/", 0), 0u);
  // The "?" inside the id must not start a query string.
  EXPECT_TRUE(request.query.empty());
}

TEST_F(ModrinthClient, AnObjectInPlaceOfTheVersionListIsTheNetworkError) {
  server_.get("/v2/project/p/version", Reply{200, R"({"id": "v"})"});
  auto versions = fetch_project_versions(api(), "p", std::nullopt, std::nullopt);
  ASSERT_FALSE(versions);
  EXPECT_EQ(versions.error().text(), "erreur réseau: error decoding response body");
}

std::string version(const std::string& id, const std::vector<std::pair<std::string, bool>>& files) {
  std::string list;
  for (const auto& [name, primary] : files) {
    if (!list.empty()) list += ",";
    list += R"({"url": "https://cdn/)" + name + R"(", "filename": ")" + name + R"(", "primary": )" +
            (primary ? "true" : "false") + "}";
  }
  return R"({"id": ")" + id + R"(", "version_number": ")" + id + R"(-n", "game_versions": ["1.20.1"],
      "loaders": ["fabric"], "files": [)" +
         list + "]}";
}

// Only the first version in the reply counts. Within it the primary file wins wherever it stands
// (c.jar over a.jar and b.jar), otherwise the first file is taken. A primary file in v2 does not
// displace a.jar of v1, and when v1 has no files the result is the no-version error even though v2
// offers z.jar.
TEST_F(ModrinthClient, PickTakesTheFirstVersionsPrimaryElseFirstFile) {
  struct Case {
    std::string reply;
    std::optional<std::string> filename;  // none: the no-version error
  };
  const std::vector<Case> cases{
      {"[" + version("v1", {{"a.jar", false}, {"b.jar", false}}) + "]", "a.jar"},
      {"[" + version("v1", {{"a.jar", false}, {"b.jar", false}, {"c.jar", true}}) + "]", "c.jar"},
      {"[" + version("v1", {{"a.jar", false}}) + "," + version("v2", {{"z.jar", true}}) + "]", "a.jar"},
      {"[" + version("v1", {}) + "," + version("v2", {{"z.jar", true}}) + "]", std::nullopt},
      {"[]", std::nullopt},
  };
  for (const Case& c : cases) {
    // The fake server answers by path whatever the query says, so the game version passed below
    // does not filter these replies.
    server_.get("/v2/project/p/version", Reply{200, c.reply});
    auto picked = pick_version_file(api(), "p", "1.20.1", std::nullopt);
    if (!c.filename) {
      ASSERT_FALSE(picked) << c.reply;
      EXPECT_EQ(picked.error().text(), "aucune version disponible pour ce modpack");
      continue;
    }
    ASSERT_TRUE(picked) << picked.error().text();
    EXPECT_EQ(picked->version_id, "v1");
    EXPECT_EQ(picked->version_number, "v1-n");
    EXPECT_EQ(picked->filename, *c.filename);
    EXPECT_EQ(picked->url, "https://cdn/" + *c.filename);
  }
}

}  // namespace
}  // namespace velmora::modpacks
