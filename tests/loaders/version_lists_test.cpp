/*
 * These tests run the loader version lookups against a local fake server that stands in for the
 * Fabric, Quilt, Forge and NeoForge services. Fabric and Quilt answer with JSON, which is read
 * strictly and becomes an empty list when anything is off; the two Maven services answer with XML
 * that is only scanned for version tags, whatever the status. A test registers replies by path,
 * asks through list() or loaders_for_version(), then checks the result and often the requests the
 * server recorded. Two plain tests at the end of the chain cover the tag scan and the NeoForge
 * prefix without any server.
 */
#include "loaders/version_lists.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_server.h"

namespace velmora::loaders {
namespace {

using test::FakeServer;
using test::RecordedRequest;
using test::Reply;
using Texts = std::vector<std::string>;

// The fixture puts a prefix on each Maven service, so tests register these paths behind "/forge"
// and "/neo".
constexpr const char* forge_metadata_path = "/net/minecraftforge/forge/maven-metadata.xml";
constexpr const char* neoforge_metadata_path = "/releases/net/neoforged/neoforge/maven-metadata.xml";

// Versions are pasted in as raw bytes without XML escaping, which lets the charset test put
// malformed text inside the tags.
std::string metadata(const Texts& versions) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata>\n  <versioning>\n    <versions>\n";
  for (const std::string& version : versions) xml += "      <version>" + version + "</version>\n";
  return xml + "    </versions>\n  </versioning>\n</metadata>\n";
}

std::string fabric_list(const Texts& versions) {
  std::string body = "[";
  for (const std::string& version : versions) {
    // The body starts as "[", so a size above 1 means that an element is already there and a comma
    // is due.
    if (body.size() > 1) body += ",";
    body += R"({"separator": ".", "build": 1, "loader": {"version": ")" + version +
            R"(", "stable": true}, "x": null})";
  }
  return body + "]";
}

Reply xml(std::string body, int status = 200) { return Reply{status, std::move(body), "application/xml"}; }

// One server plays all four services, told apart by path prefix, with Fabric at the root. The
// services start from the defaults and have these four addresses replaced before a test body runs.
class LoaderLists : public testing::Test {
 protected:
  LoaderLists() {
    services_.fabric_meta = server_.url();
    services_.quilt_meta = server_.url() + "/quilt";
    services_.forge_maven = server_.url() + "/forge";
    services_.neoforge_maven = server_.url() + "/neo";
  }
  // A failed lookup is reported here and returns "(failed)", so it can't pass for the empty list
  // that many tests expect. Tests that want a failure call loader_versions directly.
  Texts list(std::string_view loader, std::string_view game = "1.20.1") {
    auto versions = loader_versions(services_, game, loader);
    EXPECT_TRUE(versions) << versions.error().text();
    return versions.value_or(Texts{"(failed)"});
  }
  FakeServer server_;
  services::Services services_ = services::Services::defaults();
};

TEST_F(LoaderLists, ForgeAndNeoForgeKeepTheirGameVersionsNewestFirst) {
  server_.get(std::string("/forge") + forge_metadata_path,
              xml(metadata({"1.20.1-47.1.0", "1.20.1-47.2.0", "1.20.10-47.9.9", "1.19.4-45.0.1",
                            "1.7.10-10.13.4.1614-1.7.10"})));
  server_.get(std::string("/neo") + neoforge_metadata_path, xml(metadata({"21.0.10", "21.0.167", "21.1.5"})));
  // The result is the document order reversed, with the "1.20.1-" prefix removed. The dash belongs
  // to the match, which keeps "1.20.10-47.9.9" out.
  EXPECT_EQ(list("forge", "1.20.1"), (Texts{"47.2.0", "47.1.0"}));
  EXPECT_EQ(list("forge", "1.7.10"), (Texts{"10.13.4.1614-1.7.10"}));  // the rest of the value stays
  // "1.21" has no third part, so it counts as patch 0 and selects "21.0."; 21.1.5 belongs to
  // 1.21.1.
  EXPECT_EQ(list("neoforge", "1.21"), (Texts{"21.0.167", "21.0.10"}));
  EXPECT_EQ(list("neoforge", "1.21.1"), (Texts{"21.1.5"}));
  for (const RecordedRequest& request : server_.requests())
    EXPECT_EQ(request.header("user-agent"), "velmora-launcher (contact via github)") << request.path;
}

TEST_F(LoaderLists, FabricAndQuiltKeepTheReplyOrderAndDuplicates) {
  server_.get("/v2/versions/loader/1.20.1", Reply{200, fabric_list({"0.15.11", "0.16.0", "0.15.11"})});
  server_.get("/quilt/v3/versions/loader/1.20.1", Reply{200, fabric_list({"0.30.0-beta.1", "0.29.2"})});
  EXPECT_EQ(list("fabric"), (Texts{"0.15.11", "0.16.0", "0.15.11"}));
  EXPECT_EQ(list("quilt"), (Texts{"0.30.0-beta.1", "0.29.2"}));
  // Checked before the loop, which would pass without testing anything if no request had been
  // recorded.
  ASSERT_EQ(server_.request_count(), 2u);
  for (const RecordedRequest& request : server_.requests())
    EXPECT_EQ(request.header("user-agent"), "velmora-launcher (contact via github)");
}

TEST_F(LoaderLists, GameVersionIsOnePathSegment) {
  // Sent as "1.20.1%2F..%2Fx" (the fake records it decoded); unencoded, the
  // client would have folded the ".." step away and asked ".../loader/x".
  server_.get("/v2/versions/loader/1.20.1/../x", Reply{200, fabric_list({"1"})});
  EXPECT_EQ(list("fabric", "1.20.1/../x"), (Texts{"1"}));
  ASSERT_EQ(server_.request_count(), 1u);
  EXPECT_EQ(server_.requests()[0].path, "/v2/versions/loader/1.20.1/../x");
}

TEST_F(LoaderLists, NamesAndVersionsWithoutAListSendNoRequest) {
  // Loader names are case-sensitive, and the three NeoForge game versions give no prefix. The
  // result is an empty list, not an error, and it is settled before any network use.
  const std::pair<const char*, const char*> cases[] = {{"Fabric", "1.20.1"},   {"", "1.20.1"},
                                                       {"FORGE", "1.20.1"},    {"neoforge", "1"},
                                                       {"neoforge", "24w14a"}, {"neoforge", "2.0"}};
  for (const auto& [loader, game] : cases) EXPECT_EQ(list(loader, game), Texts{}) << loader << " " << game;
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(LoaderLists, UnreadableFabricRepliesAreEmptyLists) {
  // The first reply has a readable body, so the 404 alone empties the list. After it, a single bad
  // element, a numeric version, an object in place of the array, trailing text or a body cut after
  // 30 bytes each discard the whole list rather than keep the readable part.
  const Reply replies[] = {
      Reply{404, fabric_list({"1"})},
      Reply{500, "oops", "text/plain"},
      Reply{200, R"([{"loader": {"version": "1"}}, {"intermediary": {}}])"},  // one element without loader
      Reply{200, R"([{"loader": {"version": 1}}])"},
      Reply{200, R"({"loader": {"version": "1"}})"},
      Reply{200, fabric_list({"1"}) + " x"},
      Reply{200, fabric_list({"1", "2"}), "application/json", {}, std::size_t{30}},  // body breaks off
  };
  for (const Reply& reply : replies) {
    server_.get("/v2/versions/loader/1.20.1", reply);
    EXPECT_EQ(list("fabric"), Texts{}) << reply.status << " " << reply.body;
  }
}

// Unlike the Fabric replies above, the status plays no part here: the 404 page is empty because it
// has no version tags, and the 500 still yields its version.
TEST_F(LoaderLists, MavenErrorPagesAreScannedLikeAnyBody) {
  server_.get(std::string("/forge") + forge_metadata_path,
              Reply{404, "<html><body><h1>404 Not Found</h1></body></html>", "text/html"});
  EXPECT_EQ(list("forge"), Texts{});
  server_.get(std::string("/forge") + forge_metadata_path,
              Reply{500, metadata({"1.20.1-47.0.1"}), "text/html"});
  EXPECT_EQ(list("forge"), (Texts{"47.0.1"}));
}

TEST_F(LoaderLists, NoAnswerFailsTheListAndABrokenMavenBodyToo) {
  // A copy, because the last part of this test needs the fixture's own services to reach the fake
  // server again.
  services::Services closed = services_;
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(test::closed_port());
  closed.fabric_meta = closed.quilt_meta = closed.forge_maven = closed.neoforge_maven = nowhere;
  for (const char* loader : {"fabric", "quilt", "forge", "neoforge"}) {
    auto versions = loader_versions(closed, "1.20.1", loader);
    ASSERT_FALSE(versions) << loader;
    // rfind with position 0 returns 0 only if the text starts with the given string, so the rest
    // of the message stays free.
    EXPECT_EQ(versions.error().text().rfind("error sending request for url (" + nowhere, 0), 0u)
        << versions.error().text();
  }
  // Asking for all loaders swallows the single failures: four unreachable services give an empty
  // list, not an error.
  EXPECT_EQ(loaders_for_version(closed, "1.20.1"), Texts{});

  // The cut at 60 bytes falls inside the "<versioning>" line, before any version. A broken
  // transfer must be an error, as an empty list would read as "no versions for this game".
  server_.get(std::string("/forge") + forge_metadata_path,
              Reply{200, metadata({"1.20.1-1", "1.20.1-2"}), "application/xml", {}, std::size_t{60}});
  EXPECT_FALSE(loader_versions(services_, "1.20.1", "forge"));
}

TEST(XmlTagValues, PlainSubstringScan) {
  // The marks are matched as exact text including the ">", so "<versioning>", a tag with
  // attributes and "<Version>" don't count. Values come back untouched, with their spaces kept and
  // entities not decoded.
  const std::pair<const char*, Texts> cases[] = {
      {"<version> 1.0 </version>", {" 1.0 "}},
      {"<version>a</version><version></version><version>b</version>", {"a", "", "b"}},
      {"<version>a</version><version>b", {"a"}},  // no closing mark: the scan ends
      {"<versioning><latest>9</latest><release>9</release></versioning>", {}},
      {"<version id=\"x\">a</version><Version>b</Version>", {}},
      {"<version>a&amp;b</version>", {"a&amp;b"}},
      {"", {}},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(extract_xml_tag_values(text, "version"), expected) << text;
}

TEST(NeoForgePrefix, FromTheGameVersion) {
  // The text after "1." becomes the prefix, and a missing patch becomes 0: "1.20.1" gives "20.1.",
  // "1.21" gives "21.0." and "1." gives ".0.". Anything that doesn't start with "1." has no
  // prefix.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"1.20.1", "20.1."}, {"1.21", "21.0."},   {"1.21.1", "21.1."},   {"1.20.10", "20.10."},
      {"1.", ".0."},       {"1", std::nullopt}, {"2.0", std::nullopt}, {"24w14a", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [game, prefix] : cases) EXPECT_EQ(neoforge_version_prefix(game), prefix) << game;
}

TEST_F(LoaderLists, MetadataIsReadInItsCharset) {
  // Widens ASCII to UTF-16 by pairing each byte with a zero byte, placed after it for
  // little-endian and before it for big-endian.
  auto utf16 = [](std::string_view ascii, bool little) {
    std::string out;
    for (char c : ascii) {
      out.push_back(little ? c : '\0');
      out.push_back(little ? '\0' : c);
    }
    return out;
  };
  const std::string body = metadata({"1.20.1-47.1.0", "1.20.1-47.2.0"});
  const std::string path = std::string("/forge") + forge_metadata_path;

  server_.get(path, Reply{200, "\xFF\xFE" + utf16(body, true), "application/xml"});  // byte-order mark
  EXPECT_EQ(list("forge"), (Texts{"47.2.0", "47.1.0"}));
  server_.get(path, Reply{200, utf16(body, false), "text/xml; charset=\"UTF-16BE\""});  // declared
  EXPECT_EQ(list("forge"), (Texts{"47.2.0", "47.1.0"}));
  server_.get(path, Reply{200, body, "text/xml; charset=bogus"});  // unknown label: UTF-8
  EXPECT_EQ(list("forge"), (Texts{"47.2.0", "47.1.0"}));
  server_.get(path, Reply{200, metadata({"1.20.1-\xE9t\xC3", "1.20.1-caf\xE9"}), "text/xml; charset=latin1"});
  // In Latin-1 each byte is one character, so E9 becomes C3 A9 and C3 becomes C3 83. The order
  // also shows that the list is reversed and not sorted: a descending sort would put the accented
  // entry first.
  EXPECT_EQ(list("forge"), (Texts{"caf\xC3\xA9", "\xC3\xA9t\xC3\x83"}));
  // The literal is split after \xFF because a hex escape takes every hex digit that follows, and
  // "b" is one. Each malformed byte becomes U+FFFD, and the closing tag after the lone C3 is still
  // found.
  server_.get(path, Reply{200,
                          metadata({"1.20.1-a\xFF"
                                    "b",
                                    "1.20.1-\xC3"}),
                          "text/xml"});  // malformed UTF-8
  EXPECT_EQ(list("forge"), (Texts{"\xEF\xBF\xBD",
                                  "a\xEF\xBF\xBD"
                                  "b"}));
}

// The four lists are asked at once: each handler holds its answer until all
// four requests have arrived, so lists fetched one after another never finish.
TEST_F(LoaderLists, FourListsAreAskedAtOnce) {
  std::mutex mutex;
  std::condition_variable arrived;
  int count = 0;
  // The reply is captured by copy because the handler outlives this call; the mutex, condition and
  // count are shared by reference so that all four handlers wait on the same state.
  auto all_four = [&](Reply reply) {
    return [&, reply](const RecordedRequest&) {
      std::unique_lock lock(mutex);
      ++count;
      // Wakes the handlers already waiting; the fourth arrival finds the count reached and doesn't
      // wait at all.
      arrived.notify_all();
      // A generous bound so that a sequential fetch fails instead of hanging.
      if (!arrived.wait_for(lock, std::chrono::seconds(60), [&] { return count >= 4; }))
        return Reply{503, "not concurrent", "text/plain"};
      return reply;
    };
  };
  server_.on("GET", "/v2/versions/loader/1.20.1", all_four(Reply{200, fabric_list({"0.15.11"})}));
  server_.on("GET", "/quilt/v3/versions/loader/1.20.1", all_four(Reply{200, fabric_list({"0.29.2"})}));
  server_.on("GET", std::string("/forge") + forge_metadata_path, all_four(xml(metadata({"1.20.1-47.2.0"}))));
  server_.on("GET", std::string("/neo") + neoforge_metadata_path, all_four(xml(metadata({"21.0.1"}))));
  // NeoForge is asked but left out, since its only version, 21.0.1, doesn't start with "20.1.",
  // the prefix for 1.20.1.
  EXPECT_EQ(loaders_for_version(services_, "1.20.1"), (Texts{"fabric", "quilt", "forge"}));
  EXPECT_EQ(server_.request_count(), 4u);
}

TEST_F(LoaderLists, LoadersForVersionListsOnlyNonEmptyLists) {
  // Two kinds of empty list meet here: Fabric's comes from an error status, Forge's from a
  // readable document with no entry for 1.21.
  server_.get("/v2/versions/loader/1.21", Reply{500, "", "text/plain"});
  server_.get("/quilt/v3/versions/loader/1.21", Reply{200, fabric_list({"0.29.2"})});
  server_.get(std::string("/forge") + forge_metadata_path, xml(metadata({"1.20.1-47.2.0"})));
  server_.get(std::string("/neo") + neoforge_metadata_path, xml(metadata({"21.0.167"})));
  EXPECT_EQ(loaders_for_version(services_, "1.21"), (Texts{"quilt", "neoforge"}));
  // Without a NeoForge prefix the NeoForge list is never asked.
  server_.clear_requests();
  EXPECT_EQ(loaders_for_version(services_, "24w14a"), Texts{});
  for (const RecordedRequest& request : server_.requests())
    EXPECT_NE(request.path, std::string("/neo") + neoforge_metadata_path);
}

}  // namespace
}  // namespace velmora::loaders
