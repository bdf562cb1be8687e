/*
 * Drives the GitHub client, the latest-release fetch and the JSON records, and pins the texts a
 * user would read when they fail. Tests that need a server script replies on a FakeGitHub, build a
 * client from its `services()`, send, then check both the result and the requests the servers
 * recorded. A request count of zero shows that a refusal came before anything was sent. The record
 * tests at the end decode and write JSON without a server.
 */
#include "modpacks/sharing/client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fake_github.h"
#include "support/temp_dir.h"

namespace velmora::modpacks::sharing {
namespace {

using test::FakeGitHub;
using test::Reply;

// Expected headers are built from this value, and an error text is searched for it, so it must not
// occur by chance in a message.
const std::string token = "ghp_SecretToken123";

// Whole strings are compared, so a change of wording shows up here. The API error keeps the reply
// body verbatim after the code: it shows the raw JSON and does not pick out its "message".
TEST(VelmoraError, Texts) {
  EXPECT_EQ(
      VelmoraError::missing_token().text(),
      "jeton d'accès personnel GitHub manquant — colle-en un dans les Paramètres (scope \"public_repo\")");
  EXPECT_EQ(VelmoraError::network("boom").text(), "erreur réseau: boom");
  EXPECT_EQ(VelmoraError::disk("plein").text(), "erreur disque: plein");
  EXPECT_EQ(VelmoraError::api(403, R"({"message":"Forbidden"})").text(),
            R"(l'API GitHub a renvoyé une erreur (code 403): {"message":"Forbidden"})");
  EXPECT_EQ(VelmoraError::archive("x").text(), "archive Velmora invalide: x");
  EXPECT_EQ(VelmoraError::not_found().text(),
            "dépôt Velmora introuvable, sans Release publiée, ou sans modpack.zip");
}

TEST(GitHubClient, AuthenticatedHeadersCarryTheTrimmedToken) {
  FakeGitHub github;
  github.api.get("/user", Reply{200, R"({"login":"me"})"});
  struct Case {
    std::string given;
    std::string sent;
  };
  // Trimming covers Unicode spaces as well as ASCII ones, and takes line breaks off the ends, as
  // when a token is pasted with its newline. A tab inside the token is kept, because HTTP allows
  // it within a header value.
  const Case cases[] = {{" \n" + token + "\t \r\n", "Bearer " + token},
                        {"\xE2\x80\x83" + token + "\xC2\xA0", "Bearer " + token},  // em space, no-break space
                        {"ab\tcd", "Bearer ab\tcd"}};
  for (const Case& c : cases) {
    // The recorder keeps earlier requests, so without this the second case would find two and the
    // size check would fail.
    github.api.clear_requests();
    auto client = GitHubClient::authenticated(github.services(), c.given);
    ASSERT_TRUE(client) << c.sent;
    ASSERT_TRUE(client->send({"GET", github.api.url() + "/user", {}, {}}));
    const auto requests = github.api.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authorization"), c.sent);
    EXPECT_EQ(requests[0].header("accept"), "application/vnd.github+json");
    EXPECT_EQ(requests[0].header("user-agent"), "velmora-launcher");
  }
}

// A line break inside a header value would end the header early, so the token is refused when the
// client is built. The expected message is a fixed text, which keeps the token out of it.
TEST(GitHubClient, TokenWithAControlCharacterIsRefusedWithoutItsText) {
  // The explicit length 5 keeps the bytes after the NUL, where a plain C string would stop at
  // "ab". The split literals end the hex escapes: in "\x7fcd" the letters c and d would be read as
  // further hex digits.
  for (const std::string& bad : std::vector<std::string>{"ab\ncd", "ab\rcd", std::string("ab\0cd", 5),
                                                         "ab\x7f"
                                                         "cd",
                                                         "ab\x1b"
                                                         "cd"}) {
    auto client = GitHubClient::authenticated(services::Services::defaults(), bad);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().text(), "archive Velmora invalide: jeton GitHub invalide");
  }
}

TEST(GitHubClient, TokenGoesOnlyToTheApiAndUploadsOrigins) {
  FakeGitHub github;
  github.uploads.on("POST", "/up", [](const test::RecordedRequest&) { return Reply{201, "{}"}; });
  auto client = GitHubClient::authenticated(github.services(), token);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->send({"POST", github.uploads.url() + "/up", {}, "x"}));
  EXPECT_EQ(github.uploads.requests().at(0).header("authorization"), "Bearer " + token);

  // The downloads server belongs to the same service but is not an origin the token may reach. The
  // refusal must come before sending, so the server sees no request, and the message must not
  // quote the token.
  auto elsewhere = client->send({"POST", github.downloads.url() + "/up", {}, "x"});
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().kind, VelmoraError::Kind::Archive);
  EXPECT_EQ(elsewhere.error().text().find(token), std::string::npos);
  EXPECT_EQ(github.downloads.request_count(), 0u);
}

TEST(GitHubClient, NoRedirectTakesTheTokenToAnotherOrigin) {
  FakeGitHub github;
  github.api.get("/moved", Reply{302, "", "text/plain", {{"Location", github.downloads.url() + "/landing"}}});
  // The landing page would answer 200, so a client that followed the redirect would succeed and
  // leave a request behind. Both checks below would then fail.
  github.downloads.get("/landing", Reply{200, "{}"});
  auto client = GitHubClient::authenticated(github.services(), token);
  ASSERT_TRUE(client);
  auto moved = client->send({"GET", github.api.url() + "/moved", {}, {}});
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().kind, VelmoraError::Kind::Network);
  EXPECT_EQ(github.downloads.request_count(), 0u);
}

TEST(GitHubClient, PublicAndDownloadClientsSendNoToken) {
  FakeGitHub github;
  github.api.get("/x", Reply{200, "{}"});
  // An error status with an HTML body shows that `download_to` succeeds and stores whatever was
  // sent, which leaves the caller to judge the content.
  github.downloads.get("/f", Reply{404, "<html>missing</html>", "text/html"});
  auto client = GitHubClient::public_api(github.services());
  ASSERT_TRUE(client.send({"GET", github.api.url() + "/x", {}, {}}));
  const auto request = github.api.requests().at(0);
  EXPECT_EQ(request.header("authorization"), "");
  EXPECT_EQ(request.header("accept"), "application/vnd.github+json");
  EXPECT_EQ(request.header("user-agent"), "velmora-launcher");

  test::TempDir dir;
  auto download = GitHubClient::download(github.services());
  ASSERT_TRUE(download.download_to(github.downloads.url() + "/f", dir / "f", std::nullopt));
  EXPECT_EQ(test::read_text(dir / "f"), "<html>missing</html>");  // the status is not looked at
  const auto fetched = github.downloads.requests().at(0);
  EXPECT_EQ(fetched.header("authorization"), "");
  EXPECT_EQ(fetched.header("user-agent"), "velmora-launcher");
  // A download asks for any type, unlike the API clients, which ask for GitHub's JSON type.
  EXPECT_EQ(fetched.header("accept"), "*/*");
}

// A 404 becomes NotFound, while another error status keeps its code and body. In a 200 reply,
// "assets" and "body" may be absent and read as empty, but a missing "tag_name" makes the whole
// reply a decoding error.
TEST(LatestRelease, StatusesAndBodies) {
  FakeGitHub github;
  const std::string forbidden = R"({"message":"API rate limit exceeded","documentation_url":"https://docs"})";
  github.api.get("/repos/o/missing/releases/latest", Reply{404, R"({"message":"Not Found"})"});
  github.api.get("/repos/o/limited/releases/latest", Reply{403, forbidden});
  github.api.get("/repos/o/bare/releases/latest", Reply{200, R"({"tag_name":"t","upload_url":"u"})"});
  github.api.get("/repos/o/broken/releases/latest", Reply{200, R"({"upload_url":"u"})"});
  const services::Services services = github.services();

  EXPECT_EQ(fetch_latest_release(services, "o/missing").error().kind, VelmoraError::Kind::NotFound);
  EXPECT_EQ(fetch_latest_release(services, "o/limited").error().text(),
            "l'API GitHub a renvoyé une erreur (code 403): " + forbidden);
  auto bare = fetch_latest_release(services, "o/bare");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->assets.empty());
  EXPECT_FALSE(bare->body);
  EXPECT_EQ(fetch_latest_release(services, "o/broken").error().text(),
            "erreur réseau: error decoding response body");
  EXPECT_EQ(github.api.requests().at(0).header("authorization"), "");
}

// An error body is shown in the charset its answer names; UTF-8 when it names
// none or one without a decoder; bytes that do not decode become U+FFFD.
TEST(LatestRelease, ErrorBodiesAreReadInTheirDeclaredCharset) {
  struct Case {
    const char* repository;
    const char* content_type;
    std::string body;
    std::string message;
  };
  // Byte 0x80 is the euro sign in windows-1252, and that charset name is quoted to cover the
  // quoted parameter form. The UTF-16 text needs its length of 4, since each of its two characters
  // ends in a zero byte: 7B 00 7D 00 reads as "{}".
  const Case cases[] = {
      {"latin", "text/plain; charset=ISO-8859-1", "d\xE9p\xF4t ferm\xE9", "dépôt fermé"},
      {"windows", "text/plain; charset=\"windows-1252\"", "\x80 quota", "€ quota"},
      {"wide", "application/json; charset=utf-16le", std::string("{\0}\0", 4), "{}"},
      {"plain", "application/json", "caf\xC3\xA9 \xFF", "café \xEF\xBF\xBD"},
      {"unknown", "text/plain; charset=x-klingon", "caf\xC3\xA9", "café"},
  };
  FakeGitHub github;
  // Each case has its own repository, so the replies do not replace one another. The status is 503
  // because a 404 would become NotFound and hide the body.
  for (const Case& c : cases)
    github.api.get(std::string("/repos/o/") + c.repository + "/releases/latest",
                   Reply{503, c.body, c.content_type});
  for (const Case& c : cases) {
    auto release = fetch_latest_release(github.services(), std::string("o/") + c.repository);
    ASSERT_FALSE(release) << c.repository;
    EXPECT_EQ(release.error().text(),
              std::string("l'API GitHub a renvoyé une erreur (code 503): ") + c.message)
        << c.repository;
  }
}

// The name is put into a URL path, where "..", "?", "#", "%2f" or an extra slash would address
// something else. Each bad name reads as a repository that does not exist, and the final count
// shows that no request was sent for it.
TEST(LatestRelease, RepositoryNamesAreCheckedBeforeTheyEnterAPath) {
  FakeGitHub github;
  for (const char* name :
       {"o", "o/", "/r", "o/r/x", "../r", "o/..", "o/r?x=1", "o/r#", "o/r%2f", "o r/x", ""}) {
    auto release = fetch_latest_release(github.services(), name);
    ASSERT_FALSE(release) << name;
    EXPECT_EQ(release.error().kind, VelmoraError::Kind::NotFound) << name;
  }
  EXPECT_EQ(github.api.request_count(), 0u);
  // Capitals, digits, hyphens, underscores and dots are accepted, so the check must not be
  // narrowed to plain words.
  EXPECT_TRUE(is_repository_full_name("Kir-Antipov/packed_inventory.v2"));
}

// Decodes a stored GitHub reply in place of a handmade one, so members that the records do not
// hold must be tolerated. The exact count would reveal a release dropped along the way.
TEST(Records, RealReleaseListReads) {
  std::ifstream in(test::fixture("api/github/repos-Kir-Antipov-packed-inventory-releases.json"));
  std::stringstream text;
  text << in.rdbuf();
  auto releases =
      json::decode<std::vector<GitHubRelease>>(text.str(), json::read_as<std::vector<GitHubRelease>>);
  ASSERT_TRUE(releases) << releases.error().text();
  ASSERT_EQ(releases->size(), 22u);
  EXPECT_EQ(releases->at(0).tag_name, "0.3.0+1.20.3");
  EXPECT_TRUE(releases->at(0).upload_url.starts_with("https://uploads.github.com/"));
  EXPECT_FALSE(releases->at(0).assets.empty());
}

TEST(Records, SummaryReadingAndWriting) {
  struct Case {
    std::optional<std::string> body;
    ReleaseSummary expected;
  };
  // Reading is all or nothing: one wrong type, a repeated key or text after the object gives an
  // empty summary, even when other fields were good. The first JSON case loses its valid "1.20.1"
  // this way. Counts must be non-negative integers, so -3, 3.0 and "3" all fail. The last case
  // shows what is allowed: white space around the object, a null field and an unknown key.
  const Case cases[] = {
      {std::nullopt, {}},
      {"Première version du pack", {}},
      {R"({"game_version":"1.20.1"} et du texte)", {}},
      {R"({"item_count":"3"})", {}},
      {R"({"item_count":-3})", {}},
      {R"({"item_count":3.0})", {}},
      {R"({"loader":5})", {}},
      {R"({"loader":"a","loader":"b"})", {}},
      {"{}", {}},
      {" \n{\"game_version\":\"1.20.1\",\"loader\":\"fabric\",\"loader_version\":null,\"item_count\":4,\"x\":"
       "[1]}\r\n",
       {"1.20.1", "fabric", std::nullopt, 4}},
  };
  for (const Case& c : cases) {
    GitHubRelease release{"t", "u", c.body, {}};
    EXPECT_EQ(read_summary(release), c.expected) << c.body.value_or("(none)");
  }
  EXPECT_EQ(summary_text({"1.20.1", "forge", std::nullopt, 2}),
            R"({"game_version":"1.20.1","loader":"forge","loader_version":null,"item_count":2})");
  EXPECT_EQ(
      summary_text({"1.20.1", "quilt", "0.2 é", 0}),
      "{\"game_version\":\"1.20.1\",\"loader\":\"quilt\",\"loader_version\":\"0.2 é\",\"item_count\":0}");
}

// An explicit null (the description) and an absent key (the avatar) both read as an empty
// optional.
TEST(Records, SearchOwnerAndDescriptionMayBeMissing) {
  auto reply = json::decode<GitHubSearchResponse>(
      R"({"total_count":1,"items":[{"name":"p","full_name":"o/p","description":null,"stargazers_count":3,"owner":{"login":"o"}}]})");
  ASSERT_TRUE(reply) << reply.error().text();
  EXPECT_FALSE(reply->items.at(0).description);
  EXPECT_FALSE(reply->items.at(0).owner.avatar_url);
  EXPECT_FALSE(json::decode<GitHubSearchResponse>(
      R"({"items":[{"name":"p","full_name":"o/p","stargazers_count":-1,"owner":{"login":"o"}}]})"));
}

}  // namespace
}  // namespace velmora::modpacks::sharing
