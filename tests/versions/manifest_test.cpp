/*
 * Runs the version manifest fetch against a scripted local HTTP server and pins both the resulting
 * list and the exact French error sentences. Each fetch test registers a reply under one path,
 * points the metadata service at the server's base URL, then inspects what comes back. The
 * parameterised suite covers replies that still give a list as well as those that end in a network
 * error. The last test builds errors directly, without a server.
 */
#include "versions/manifest.h"

#include <gtest/gtest.h>

#include "support/fake_server.h"

namespace velmora::versions {
namespace {

using test::FakeServer;
using test::Reply;

// Overrides only the metadata base and leaves the other services at their defaults.
services::Services on(const std::string& base) {
  services::Services services = services::Services::defaults();
  services.game_meta = base;
  return services;
}

const std::string manifest_path_text = "/mc/game/version_manifest_v2.json";

TEST(FetchVersions, KeepsOrderDuplicatesAndEveryType) {
  FakeServer server;
  // The unknown key "x" and the empty "latest" must not make decoding fail, and the odd
  // releaseTime values must come through as plain text, neither parsed nor trimmed.
  server.get(
      manifest_path_text,
      Reply{200,
            R"({"latest":{},"versions":[)"
            R"({"id":"b","type":"snapshot","url":"u1","releaseTime":"2024-01-02T00:00:00+00:00","x":[1]},)"
            R"({"id":"a","type":"old_alpha","url":"u2","releaseTime":"not a date"},)"
            R"({"id":"b","type":"release","url":"u3","releaseTime":" 1 "}]})"});
  auto versions = fetch_versions(on(server.url()));
  ASSERT_TRUE(versions) << versions.error().text();
  EXPECT_EQ(json::compact(to_json(*versions)),
            R"([{"id":"b","version_type":"snapshot","release_time":"2024-01-02T00:00:00+00:00"},)"
            R"({"id":"a","version_type":"old_alpha","release_time":"not a date"},)"
            R"({"id":"b","version_type":"release","release_time":" 1 "}])");
  // Checked before the second fetch; entry 0 is the request sent by fetch_versions.
  EXPECT_EQ(server.requests().at(0).header("user-agent"), "");
  auto manifest = fetch_manifest(on(server.url()));
  ASSERT_TRUE(manifest);
  // Two entries share the id "b", with urls u1 and u3; the lookup must return the earlier one.
  // Matching is exact, so a change of case or a trailing space finds nothing.
  EXPECT_EQ(find_manifest_entry(*manifest, "b")->url, "u1");
  EXPECT_FALSE(find_manifest_entry(*manifest, "B"));
  EXPECT_FALSE(find_manifest_entry(*manifest, "b "));
}

struct Case {
  // Becomes part of the gtest name, so it must be unique and use only letters, digits and
  // underscores.
  const char* label;
  std::function<std::string(FakeServer&)> prepare;  // gives the metadata base URL
  std::optional<std::size_t> listed;                // none: a failure
  // Called only when listed is empty, which is why the success rows can pass nullptr.
  std::function<std::string(const std::string& base)> text;
};

class FetchVersionsCases : public testing::TestWithParam<Case> {};

TEST_P(FetchVersionsCases, AnswerTheListOrTheText) {
  FakeServer server;
  const std::string base = GetParam().prepare(server);
  auto versions = fetch_versions(on(base));
  // Tests whether a count is present, not its value: a listed of 0 still takes the success branch.
  if (GetParam().listed) {
    ASSERT_TRUE(versions) << versions.error().text();
    EXPECT_EQ(versions->size(), *GetParam().listed);
  } else {
    ASSERT_FALSE(versions);
    EXPECT_EQ(versions.error().kind, VersionError::Kind::network);
    EXPECT_EQ(versions.error().text(), GetParam().text(base));
  }
}

// Ignores the base because this message, unlike the connection and redirect ones, carries no URL.
std::string decoding(const std::string&) { return "erreur réseau: error decoding response body"; }

INSTANTIATE_TEST_SUITE_P(
    Cases, FetchVersionsCases,
    testing::Values(
        Case{"empty_list",
             [](FakeServer& s) {
               s.get(manifest_path_text, Reply{200, R"({"versions":[]})"});
               return s.url();
             },
             0, nullptr},
        Case{"valid_manifest_under_500",
             [](FakeServer& s) {
               // The body decides the outcome, not the status: a readable manifest sent with a 500
               // still gives one version.
               s.get(manifest_path_text,
                     Reply{500, R"({"versions":[{"id":"1","type":"t","url":"u","releaseTime":"r"}]})"});
               return s.url();
             },
             1, nullptr},
        Case{"html_404",
             [](FakeServer& s) {
               s.get(manifest_path_text, Reply{404, "<html>Not Found</html>", "text/html"});
               return s.url();
             },
             std::nullopt, decoding},
        Case{"entry_without_url",
             [](FakeServer& s) {
               // One entry lacking its url fails the whole list instead of being skipped.
               s.get(manifest_path_text,
                     Reply{200, R"({"versions":[{"id":"1","type":"t","releaseTime":"r"}]})"});
               return s.url();
             },
             std::nullopt, decoding},
        Case{"closed_port",
             [](FakeServer&) { return "http://127.0.0.1:" + std::to_string(test::closed_port()); },
             std::nullopt,
             [](const std::string& base) {
               return "erreur réseau: error sending request for url (" + base +
                      "/mc/game/version_manifest_v2.json)";
             }},
        Case{"redirect_loop",
             [](FakeServer& s) {
               // The Location points back at the same path, so following it never reaches a final
               // answer.
               s.get(manifest_path_text, Reply{302, "", "text/plain", {{"Location", manifest_path_text}}});
               return s.url();
             },
             std::nullopt,
             [](const std::string& base) {
               return "erreur réseau: error following redirect for url (" + base +
                      "/mc/game/version_manifest_v2.json)";
             }},
        Case{
            "truncated_body",
            [](FakeServer& s) {
              Reply reply{200, R"({"versions":[{"id":"1","type":"t","url":"u","releaseTime":"r"}]})"};
              // The full body would decode to one version, so the failure comes from the
              // interrupted transfer and has its own message, distinct from the decoding one.
              reply.cut_after = 20;
              s.get(manifest_path_text, reply);
              return s.url();
            },
            std::nullopt,
            [](const std::string&) { return std::string("erreur réseau: request or response body error"); }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(VersionErrorText, EachKindHasItsSentence) {
  // The id is inserted untouched, so an empty one leaves two spaces in a row.
  EXPECT_EQ(VersionError::not_found("").text(), "version  introuvable dans le manifest Mojang");
  EXPECT_EQ(VersionError::not_found("1.20.1 ").text(), "version 1.20.1  introuvable dans le manifest Mojang");
  EXPECT_EQ(VersionError::parsing("x").text(), "erreur de parsing: x");
  EXPECT_EQ(VersionError::disk(std::error_code(13, std::generic_category())).text(),
            "erreur disque: Permission denied (os error 13)");
  EXPECT_EQ(VersionError::network(http::decode_error()).text(),
            "erreur réseau: error decoding response body");
}

}  // namespace
}  // namespace velmora::versions
