/*
 * Runs the CurseForge client against a local fake HTTP server and checks both directions: the
 * method, path, query, headers and body that are sent, and how replies turn into results or
 * errors. The fixture registers a search reply, tests add or replace routes, and the requests the
 * server recorded are read back afterwards. That record grows through a test, so it is cleared
 * before a new count begins. Refusals before sending, batches that stop midway and redirects to
 * another origin are covered as well.
 */
#include "modpacks/curseforge/client.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fake_server.h"

namespace velmora::modpacks {
namespace {

using test::Reply;

constexpr const char* key = "$2a$10$abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ012";
constexpr const char* search_prefix = "gameId=432&classId=";
// The first hit has a logo and two authors; the second has a null logo and no authors, so that one
// reply exercises the fallbacks too.
constexpr const char* two_hits = R"({"data": [
    {"id": 306, "name": "Sky", "summary": "s", "logo": {"url": "https://l", "title": "x"},
     "authors": [{"name": "ann", "id": 1}, {"name": "bob"}], "downloadCount": 42, "classId": 4471},
    {"id": 7, "name": "Empty", "summary": "e", "logo": null, "authors": [], "downloadCount": 0}],
    "pagination": {"index": 0}})";

// GoogleTest builds a new fixture for each test, so routes and recorded requests never carry over
// from one test to the next.
class CurseForgeClient : public testing::Test {
 protected:
  CurseForgeClient() { server_.get("/v1/mods/search", Reply{200, two_hits}); }
  CurseForgeApi api() const { return CurseForgeApi{server_.url(), key}; }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. With no request
  // recorded, at(0) throws, and the test fails there instead of reading past the end.
  test::RecordedRequest only_request() const {
    EXPECT_EQ(server_.request_count(), 1u);
    return server_.requests().at(0);
  }
  test::FakeServer server_;
};

TEST_F(CurseForgeClient, ModpackSearchSendsTheKeyAndTheQueryInOrder) {
  auto hits = search_curseforge(api(), "sky", "modpack", std::nullopt, std::nullopt);
  ASSERT_TRUE(hits) << hits.error().text();
  const test::RecordedRequest request = only_request();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, "/v1/mods/search");
  // The whole string is compared, so the order of the parameters is fixed as well as their values.
  // Without a game version or loader, neither parameter appears.
  EXPECT_EQ(request.query, "gameId=432&classId=4471&pageSize=20&sortField=2&sortOrder=desc&searchFilter=sky");
  EXPECT_EQ(request.header("x-api-key"), key);
  EXPECT_EQ(request.headers.count("user-agent"), 0u);
  ASSERT_EQ(hits->size(), 2u);
  // Only the first of the two authors is kept.
  EXPECT_EQ(hits->at(0),
            (ModpackSearchResult{"306", "Sky", "s", "https://l", "ann", 42, std::nullopt, std::nullopt}));
  // Without authors the name falls back to "CurseForge", and a null logo becomes an absent icon.
  EXPECT_EQ(hits->at(1), (ModpackSearchResult{"7", "Empty", "e", std::nullopt, "CurseForge", 0, std::nullopt,
                                              std::nullopt}));
}

TEST_F(CurseForgeClient, SearchFiltersFollowWhatIsGiven) {
  struct Case {
    std::string query;
    std::string type;
    std::optional<std::string> game_version;
    std::optional<std::string> loader;
    std::string rest;  // after "gameId=432&classId="
  };
  const std::string fixed = "&pageSize=20&sortField=2&sortOrder=desc";
  // An empty query drops searchFilter, while three spaces are kept and encoded as "+++". An empty
  // game version still sends "gameVersion=", and only nullopt leaves it out. The loader filter
  // applies to mods alone: the resourcepack and modpack rows name a loader yet send no
  // modLoaderType. Loader names match exactly, so "Fabric" and "inconnu" are dropped without an
  // error.
  const std::vector<Case> cases{
      {"", "mod", std::nullopt, std::nullopt, "6" + fixed},
      {"   ", "mod", std::nullopt, std::nullopt, "6" + fixed + "&searchFilter=+++"},
      {"", "mod", "", std::nullopt, "6" + fixed + "&gameVersion="},
      {"", "mod", "1.20.1", "neoforge", "6" + fixed + "&gameVersion=1.20.1&modLoaderType=6"},
      {"", "mod", std::nullopt, "forge", "6" + fixed + "&modLoaderType=1"},
      {"", "mod", std::nullopt, "quilt", "6" + fixed + "&modLoaderType=5"},
      {"", "mod", std::nullopt, "fabric", "6" + fixed + "&modLoaderType=4"},
      {"", "mod", std::nullopt, "inconnu", "6" + fixed},
      {"", "mod", std::nullopt, "Fabric", "6" + fixed},
      {"", "resourcepack", std::nullopt, "fabric", "12" + fixed},
      {"a&b", "modpack", "1.20", "forge", "4471" + fixed + "&searchFilter=a%26b&gameVersion=1.20"},
  };
  for (const Case& c : cases) {
    server_.clear_requests();
    ASSERT_TRUE(search_curseforge(api(), c.query, c.type, c.game_version, c.loader));
    EXPECT_EQ(only_request().query, search_prefix + c.rest) << c.query << " " << c.type;
  }
}

TEST_F(CurseForgeClient, RefusalsBeforeSendingSendNothing) {
  // "Mod" is refused just like an unknown type, since the comparison respects case.
  for (const char* type : {"shader", "datapack", "Mod", ""}) {
    auto refused = search_curseforge(api(), "q", type, std::nullopt, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              "type de contenu \"" + std::string(type) + "\" non supporté par CurseForge");
  }
  http::Client client;
  const CurseForgeApi no_key{server_.url(), ""};
  const std::vector<ModpackError> errors{
      search_curseforge(no_key, "q", "mod", std::nullopt, std::nullopt).error(),
      fetch_curseforge_latest_file(client, no_key, 1, std::nullopt, std::nullopt).error(),
      fetch_curseforge_file(client, no_key, 1, 2).error(),
  };
  for (const ModpackError& error : errors) EXPECT_EQ(error, ModpackError::missing_api_key());
  // This call has no way to report an error, so a missing key shows only as an empty result.
  EXPECT_TRUE(fetch_curseforge_mods(client, no_key, {1}).empty());
  // The count spans the whole test, so it covers the refused content types as well as the calls
  // without a key.
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(CurseForgeClient, StatusAndBodyFailures) {
  struct Case {
    Reply reply;
    std::string text;
  };
  // The 403 reply carries a valid body, which shows that the status is judged before the content.
  // A downloadCount of 12.5 fails the decoding instead of being rounded, and ends in the same text
  // as a page that is not JSON.
  const std::vector<Case> cases{
      {Reply{403, two_hits},
       "l'API CurseForge a renvoyé une erreur (code 403) : clé invalide, expirée, ou requête incorrecte"},
      {Reply{200,
             R"({"data": [{"id": 1, "name": "n", "summary": "s", "authors": [], "downloadCount": 12.5}]})"},
       "erreur réseau: error decoding response body"},
      {Reply{200, "<html></html>", "text/html"}, "erreur réseau: error decoding response body"},
  };
  for (const Case& c : cases) {
    // Registering the path again replaces the reply set by the fixture.
    server_.get("/v1/mods/search", c.reply);
    auto failed = search_curseforge(api(), "q", "mod", std::nullopt, std::nullopt);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), c.text);
    // The key must not appear in a text that may be shown or logged.
    EXPECT_EQ(failed.error().text().find(key), std::string::npos);
  }
}

TEST_F(CurseForgeClient, LatestFileAsksForOneFileWithItsFilters) {
  // The reply holds two files although the request asks for one, so the test also fixes that the
  // first one is taken.
  server_.get(
      "/v1/mods/306/files",
      Reply{200, R"({"data": [{"fileName": "a.jar", "displayName": "A", "downloadUrl": "http://d/a.jar"},
                                      {"fileName": "b.jar", "displayName": "B"}]})"});
  http::Client client;
  auto file = fetch_curseforge_latest_file(client, api(), 306, std::string("1.20.1"), std::string("quilt"));
  ASSERT_TRUE(file) << file.error().text();
  EXPECT_EQ(file->file_name, "a.jar");
  EXPECT_EQ(only_request().query, "pageSize=1&gameVersion=1.20.1&modLoaderType=5");
  EXPECT_EQ(only_request().header("x-api-key"), key);

  server_.clear_requests();
  // An unknown loader is left out of the query, as in the search, and the request is still sent.
  ASSERT_TRUE(fetch_curseforge_latest_file(client, api(), 306, std::nullopt, std::string("liteloader")));
  EXPECT_EQ(only_request().query, "pageSize=1");

  // A successful but empty list has its own error, apart from the status error checked next.
  server_.get("/v1/mods/306/files", Reply{200, R"({"data": []})"});
  EXPECT_EQ(fetch_curseforge_latest_file(client, api(), 306, std::nullopt, std::nullopt).error().text(),
            "aucune version disponible pour ce modpack");
  server_.get("/v1/mods/306/files", Reply{500, ""});
  EXPECT_EQ(fetch_curseforge_latest_file(client, api(), 306, std::nullopt, std::nullopt).error(),
            ModpackError::curseforge_error(500));
}

TEST_F(CurseForgeClient, FileRequestNamesTheRefusedProject) {
  // A null downloadUrl is a valid answer: the file is returned and the absence is left to the
  // caller.
  server_.get("/v1/mods/306/files/99",
              Reply{200, R"({"data": {"fileName": "a.jar", "displayName": "A", "downloadUrl": null}})"});
  http::Client client;
  auto file = fetch_curseforge_file(client, api(), 306, 99);
  ASSERT_TRUE(file) << file.error().text();
  EXPECT_EQ(file->download_url, std::nullopt);
  // Unlike the search error, this one names the project, so a refusal can be traced to one mod of
  // a modpack.
  server_.get("/v1/mods/306/files/99", Reply{401, ""});
  EXPECT_EQ(fetch_curseforge_file(client, api(), 306, 99).error().text(),
            "l'API CurseForge a refusé la requête pour le mod 306 (code 401) : clé API invalide ou expirée");
}

TEST_F(CurseForgeClient, ManyFileRequestsAnswerInOrderUpToTheFirstFailure) {
  // File n belongs to project 30n. The raw string ends right after the "f", so the number is
  // joined in from outside: for 1 the name is "f1.jar".
  for (int file : {1, 2, 4})
    server_.get("/v1/mods/30" + std::to_string(file) + "/files/" + std::to_string(file),
                Reply{200, R"({"data": {"fileName": "f)" + std::to_string(file) +
                               R"(.jar", "displayName": "F", "downloadUrl": null}})"});
  server_.get("/v1/mods/303/files/3", Reply{403, "{}"});
  server_.get("/v1/mods/305/files/5", Reply{200, "[]"});
  http::TransferPool pool(2);
  // The third reference is the refused one. The fourth has a good reply, but results end at the
  // first failure in the order of the references, so only f1.jar and f2.jar come back.
  const std::vector<CurseForgeFileRef> refs{{301, 1}, {302, 2}, {303, 3}, {304, 4}};
  CurseForgeFiles answered = fetch_curseforge_files(pool, api(), refs);
  ASSERT_EQ(answered.files.size(), 2u);
  EXPECT_EQ(answered.files[0].file_name, "f1.jar");
  EXPECT_EQ(answered.files[1].file_name, "f2.jar");
  EXPECT_EQ(answered.stop, ModpackError::curseforge_refused(303, 403));
  // Loops over whatever was recorded, because the test does not fix how many requests went out
  // before the stop.
  for (const test::RecordedRequest& request : server_.requests()) EXPECT_EQ(request.header("x-api-key"), key);

  // A JSON array where an object is expected counts as a decoding failure, even with status 200.
  EXPECT_EQ(fetch_curseforge_files(pool, api(), {{304, 4}, {305, 5}}).stop,
            ModpackError::network("error decoding response body"));
  EXPECT_EQ(fetch_curseforge_files(pool, api(), {{304, 4}}).files.size(), 1u);
  server_.clear_requests();
  // A missing key stops the batch with an error, while an empty list of references, checked below,
  // ends without one. Neither sends anything, which the final count confirms for both.
  const CurseForgeFiles no_key = fetch_curseforge_files(pool, CurseForgeApi{server_.url(), ""}, refs);
  EXPECT_TRUE(no_key.files.empty());
  EXPECT_EQ(no_key.stop, ModpackError::missing_api_key());
  EXPECT_FALSE(fetch_curseforge_files(pool, api(), {}).stop);
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(CurseForgeClient, ModsRequestPostsTheIdsAndNeverFails) {
  // Id 5 appears twice in the reply, and the later entry wins: the result holds "Five", not "old",
  // and has two entries for the three received.
  server_.on("POST", "/v1/mods", [](const test::RecordedRequest&) {
    return Reply{200, R"({"data": [{"id": 5, "name": "old", "summary": "s"},
        {"id": 9, "name": "Nine", "summary": "n", "logo": {"url": "https://9"}},
        {"id": 5, "name": "Five", "summary": "f", "logo": null}]})"};
  });
  http::Client client;
  auto infos = fetch_curseforge_mods(client, api(), {5, 9});
  const test::RecordedRequest request = only_request();
  EXPECT_EQ(request.body, R"({"modIds":[5,9]})");
  EXPECT_EQ(request.header("content-type"), "application/json");
  EXPECT_EQ(request.header("x-api-key"), key);
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos.at(5).name, "Five");
  EXPECT_EQ(infos.at(9).logo->url, "https://9");

  server_.clear_requests();
  // With no ids there is nothing to ask, so no request is made.
  EXPECT_TRUE(fetch_curseforge_mods(client, api(), {}).empty());
  EXPECT_EQ(server_.request_count(), 0u);
  // The first reply has a readable body but a failing status, the second the reverse; both give an
  // empty result.
  for (Reply reply : {Reply{500, R"({"data": []})"}, Reply{200, "not json"}}) {
    // The handler stays registered after this iteration, so it captures its own copy of the reply.
    server_.on("POST", "/v1/mods", [reply](const test::RecordedRequest&) { return reply; });
    EXPECT_TRUE(fetch_curseforge_mods(client, api(), {5}).empty());
  }
}

TEST_F(CurseForgeClient, TheKeyFollowsRedirectsOnlyInsideTheApiOrigin) {
  // A second server listens on another port, which is enough to make it a different origin.
  test::FakeServer elsewhere;
  elsewhere.get("/v1/mods/search", Reply{200, two_hits});
  server_.get("/v1/mods/search",
              Reply{302, "", "text/plain", {{"Location", elsewhere.url() + "/v1/mods/search?x=1"}}});
  auto moved = search_curseforge(api(), "q", "mod", std::nullopt, std::nullopt);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().kind, ModpackError::Kind::network);
  // Only the key's absence is required here; whether the other server is contacted at all is left
  // open.
  for (const test::RecordedRequest& request : elsewhere.requests())
    EXPECT_EQ(request.headers.count("x-api-key"), 0u);

  // A relative Location stays on the same origin, so this redirect is followed and the key goes
  // along.
  server_.get("/v1/mods/search", Reply{302, "", "text/plain", {{"Location", "/v1/mods/moved"}}});
  server_.get("/v1/mods/moved", Reply{200, two_hits});
  ASSERT_TRUE(search_curseforge(api(), "q", "mod", std::nullopt, std::nullopt));
  // The last request is the one after the redirect; the earlier ones of this test are still in the
  // record.
  EXPECT_EQ(server_.requests().back().path, "/v1/mods/moved");
  EXPECT_EQ(server_.requests().back().header("x-api-key"), key);
}

TEST_F(CurseForgeClient, ManyFileRequestsKeepTheKeyInsideTheApiOrigin) {
  test::FakeServer elsewhere;
  elsewhere.get("/v1/mods/1/files/2", Reply{200, R"({"data": {"fileName": "a", "displayName": "A"}})"});
  server_.get("/v1/mods/1/files/2",
              Reply{302, "", "text/plain", {{"Location", elsewhere.url() + "/v1/mods/1/files/2"}}});
  http::TransferPool pool;
  const CurseForgeFiles moved = fetch_curseforge_files(pool, api(), {{1, 2}});
  ASSERT_TRUE(moved.stop);
  EXPECT_EQ(moved.stop->kind, ModpackError::Kind::network);
  // Stricter than the single search above: with the pool, the other origin must not receive any
  // request, with or without the key.
  EXPECT_EQ(elsewhere.request_count(), 0u);
}

TEST_F(CurseForgeClient, NothingListeningIsTheNetworkError) {
  const CurseForgeApi closed{"http://127.0.0.1:" + std::to_string(test::closed_port()), key};
  auto failed = search_curseforge(closed, "q", "mod", std::nullopt, std::nullopt);
  ASSERT_FALSE(failed);
  // A failed connection has the same kind as an undecodable reply, so callers cannot tell the two
  // apart by kind.
  EXPECT_EQ(failed.error().kind, ModpackError::Kind::network);
  EXPECT_EQ(failed.error().text().find(key), std::string::npos);
}

}  // namespace
}  // namespace velmora::modpacks
