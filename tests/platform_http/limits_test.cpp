// Time-outs, body bounds, default headers, header checks and the origin rule
// of redirects, for the single client and the transfer pool alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "platform/http/client.h"
#include "platform/http/transfer_pool.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace velmora::http {
namespace {

using namespace std::chrono_literals;
using test::FakeServer;
using test::Reply;
namespace fsys = std::filesystem;

// Limits a test can wait for: one second without a byte fails.
ClientOptions quick() {
  // The byte floor keeps its default of 2048 a second; just the window shrinks, from 60 s to 1 s.
  ClientOptions options;
  options.limits.low_speed_window = 1s;
  return options;
}

Reply hanging(std::string body = std::string(1000, 'h')) {
  Reply reply{200, std::move(body), "application/octet-stream"};
  reply.hang = true;
  return reply;
}

Reply endless() {
  Reply reply{200, "", "application/octet-stream"};
  reply.endless = true;
  return reply;
}

// A label for the test's name and the options under test, given alike to the client and the pool.
struct StallCase {
  const char* label;
  ClientOptions options;
};

class Stalls : public testing::TestWithParam<StallCase> {};

// A server that stops answering, before or after the head, ends the request
// with a text that names the address; the file download leaves nothing.
TEST_P(Stalls, EndWithATimeOutNamingTheUrl) {
  FakeServer server;
  server.get("/slow", hanging());
  test::SilentPort silent;
  // Covers both moments of a stall: the first server has a reply to send, the second address
  // belongs to a port that stays silent. The list keeps both strings alive for the whole loop.
  for (const std::string& url : {server.url() + "/slow", silent.url() + "/never"}) {
    auto response = Client(GetParam().options).get(url);
    ASSERT_FALSE(response) << url;
    EXPECT_EQ(response.error().text(), "operation timed out for url (" + url + ")");

    test::TempDir dir;
    // The pool gets the same options as the client and must give the same text, so callers needn't
    // know which one made the request.
    TransferPool pool(2, GetParam().options);
    FileDownload file;
    file.url = url;
    file.target = dir / "f";
    auto download = pool.download(file).get();
    ASSERT_FALSE(download) << url;
    EXPECT_EQ(download.error().text(), "operation timed out for url (" + url + ")");
    // Checks the whole directory, not just the target, so a partial file under another name would
    // fail too.
    EXPECT_TRUE(fsys::is_empty(dir.path()));
  }
}

// Two separate limits must lead to one text: the low-speed window in the first case, the total
// time in the second. The second is built by a lambda called on the spot, as its options need a
// statement of their own.
INSTANTIATE_TEST_SUITE_P(Limits, Stalls,
                         testing::Values(StallCase{"low_speed", quick()},
                                         [] {
                                           ClientOptions options;  // the low-speed window stays at its minute
                                           // Counts the whole request, so it ends a silent one
                                           // after 0.3 s, long before the low-speed window could.
                                           options.limits.total_timeout = 300ms;
                                           return StallCase{"total", options};
                                         }()),
                         [](const auto& info) { return std::string(info.param.label); });

// Two bytes a second, announced as a body of `size` bytes.
Reply dripping(std::size_t size) {
  // One byte every 500 ms, hence two a second; at that rate `size` bytes take size / 2 seconds.
  Reply reply{200, std::string(size, 'd'), "application/octet-stream"};
  reply.drip = 500ms;
  return reply;
}

// A server that keeps sending, two bytes a second, moves far less than any
// real transfer: every kind of request fails on it as on a silent one, with
// the floor that ships (its window shortened for the test), and the file
// download leaves nothing.
TEST(Limits, ADripIsAStall) {
  FakeServer server;
  server.get("/drip", dripping(60));  // 30 s to send whole
  ClientOptions options;
  // Far shorter than the 30 s of the whole body, so the drip can't finish before the limit acts.
  // Two bytes a second stay well under the floor of 2048.
  options.limits.low_speed_window = 2s;
  const std::string url = server.url() + "/drip";
  const std::string timed_out = "operation timed out for url (" + url + ")";
  // The four requests run at the same time, so the test waits for about one window instead of
  // four. The lambdas capture by reference; url and options outlive them because the futures are
  // read before the test ends.
  auto got = std::async(std::launch::async, [&] { return Client(options).get(url); });
  auto streamed = std::async(std::launch::async, [&] {
    Request request;
    request.url = url;
    // The sink accepts everything, so only the speed limit can end this stream.
    return Client(options).stream(request, [](std::string_view) { return true; });
  });
  test::TempDir dir;
  TransferPool pool(2, options);
  FileDownload file;
  file.url = url;
  file.target = dir / "f";
  auto downloaded = pool.download(file);
  auto fetched = pool.fetch(url);

  // A failed ASSERT leaves just this lambda, so the other requests are still checked.
  const auto expect_timed_out = [&](const auto& result, const char* what) {
    ASSERT_FALSE(result) << what;
    EXPECT_EQ(result.error().text(), timed_out) << what;
  };
  expect_timed_out(got.get(), "get");
  expect_timed_out(streamed.get(), "stream");
  expect_timed_out(fetched.get(), "fetch");
  expect_timed_out(downloaded.get(), "download");
  // Comes after the download's result, since until then the pool may still be at work in the
  // directory.
  EXPECT_TRUE(fsys::is_empty(dir.path()));
}

// Pins the limits that apply when a caller sets none. There is no total time by default, so a long
// download may go on as long as it keeps above 2048 bytes a second.
TEST(Limits, DefaultsBoundEveryRequest) {
  const Limits limits;
  EXPECT_EQ(limits.connect_timeout, 30s);
  EXPECT_EQ(limits.low_speed_bytes, 2048);
  EXPECT_EQ(limits.low_speed_window, 60s);
  EXPECT_FALSE(limits.total_timeout);
  EXPECT_EQ(limits.max_body, 16u * 1024 * 1024);
}

// A body read into memory stops at its bound, even one without end; a
// streamed body is the sink's to bound.
TEST(Limits, AWholeBodyPastItsBoundIsRefused) {
  FakeServer server;
  server.get("/endless", endless());
  // One byte past the default bound of 16777216, and the next reply exactly on it: the bound
  // itself is still allowed.
  server.get("/big", Reply{200, std::string(16 * 1024 * 1024 + 1, 'b'), "application/json"});
  server.get("/fits", Reply{200, std::string(16 * 1024 * 1024, 'f'), "application/json"});
  ClientOptions small;
  // 1048576 bytes, the figure quoted in the text. The client and the pool take it from the same
  // options.
  small.limits.max_body = 1024 * 1024;
  const std::string endless_url = server.url() + "/endless";
  auto response = Client(small).get(endless_url);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().text(),
            "response body too large (over 1048576 bytes) for url (" + endless_url + ")");
  TransferPool pool(2, small);
  auto fetched = pool.fetch(endless_url).get();
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().text(), response.error().text());

  // A default client, to test the bound that applies when none is set.
  auto big = Client().get(server.url() + "/big");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().text(),
            "response body too large (over 16777216 bytes) for url (" + server.url() + "/big)");
  auto fits = Client().get(server.url() + "/fits");
  ASSERT_TRUE(fits) << fits.error().text();
  EXPECT_EQ(fits->body.size(), 16u * 1024 * 1024);

  std::size_t streamed = 0;
  Request request;
  request.url = server.url() + "/big";
  // Uses the client bounded at 1 MiB, yet all 16777217 bytes pass: max_body limits what is held in
  // memory, not what goes to a sink.
  auto whole = Client(small).stream(request, [&](std::string_view chunk) {
    streamed += chunk.size();
    return true;
  });
  ASSERT_TRUE(whole) << whole.error().text();
  EXPECT_EQ(streamed, 16u * 1024 * 1024 + 1);
}

TEST(Limits, ADownloadWithoutEndStopsPastItsSize) {
  FakeServer server;
  server.get("/endless", endless());
  test::TempDir dir;
  TransferPool pool;
  FileDownload file;
  file.url = server.url() + "/endless";
  file.target = dir / "mod.jar";
  // The announced size is what stops this download; the server would go on sending.
  file.size = 100000;
  auto download = pool.download(file).get();
  ASSERT_FALSE(download);
  // Only the start is compared, since the count received past 100000 depends on the chunks.
  EXPECT_TRUE(download.error().text().starts_with("taille inattendue pour " + file.url +
                                                  " (attendue 100000 octets, reçue "))
      << download.error().text();
  // Unlike stream_to_file, which leaves its partial file behind, a failed pool download leaves
  // nothing.
  EXPECT_TRUE(fsys::is_empty(dir.path()));
}

// A default is replaced, not joined, by a header of the same name in any case: "accept" beats
// "Accept" and "USER-AGENT" beats "User-Agent". Defaults the request doesn't name still go out
// with it.
TEST(Headers, DefaultsGoWithEveryRequestUnlessTheRequestNamesThem) {
  FakeServer server;
  server.get("/a", Reply{200, "a", "text/plain"});
  ClientOptions options;
  options.default_headers = {{"User-Agent", "velmora/1"}, {"Accept", "application/json"}};
  Client client(options);
  ASSERT_TRUE(client.get(server.url() + "/a"));
  ASSERT_TRUE(client.get(server.url() + "/a", {{"accept", "text/plain"}, {"X-Extra", "1"}}));
  TransferPool pool(1, options);
  test::TempDir dir;
  FileDownload file;
  file.url = server.url() + "/a";
  file.target = dir / "a";
  file.headers = {{"USER-AGENT", "mine"}};
  ASSERT_TRUE(pool.download(file).get());
  auto requests = server.requests();
  // The indexes below rely on order: each request is finished before the next one starts, so the
  // server records them in the order sent.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header("user-agent"), "velmora/1");
  EXPECT_EQ(requests[0].header("accept"), "application/json");
  EXPECT_EQ(requests[1].headers.count("accept"), 1u);
  EXPECT_EQ(requests[1].header("accept"), "text/plain");
  EXPECT_EQ(requests[1].header("user-agent"), "velmora/1");
  EXPECT_EQ(requests[1].header("x-extra"), "1");
  EXPECT_EQ(requests[2].header("user-agent"), "mine");
  EXPECT_EQ(requests[2].header("accept"), "application/json");
}

// A line break in a header would let outside text add headers or a second
// request: nothing is sent.
TEST(Headers, CarriageReturnLineFeedOrNulAnywhereIsABuilderError) {
  FakeServer server;
  server.get("/a", Reply{200, "a", "text/plain"});
  // CR, LF and NUL are tried in names and in values, and the last entry has an empty name. The
  // strings with a NUL give their length, or they would end at it and look valid.
  const std::vector<Header> bad{{"X-Token", "a\r\nX-Injected: 1"},
                                {"X-Token", "a\nb"},
                                {"X-To\rken", "a"},
                                {"X-Tok\nen", "a"},
                                {std::string("X-T\0k", 5), "a"},
                                {"X-Token", std::string("a\0b", 3)},
                                {"", "a"}};
  test::TempDir dir;
  // Each header takes four routes: a client's request, a client's defaults, a pool download and a
  // pool fetch. One that skipped the check would show in the count after the loop.
  for (const Header& header : bad) {
    auto own = Client().get(server.url() + "/a", {header});
    ASSERT_FALSE(own);
    EXPECT_EQ(own.error().text(), "builder error");
    ClientOptions options;
    // Bad defaults aren't reported when the client is built; the error comes with its first
    // request.
    options.default_headers = {header};
    auto by_default = Client(options).get(server.url() + "/a");
    ASSERT_FALSE(by_default);
    EXPECT_EQ(by_default.error().text(), "builder error");
    TransferPool pool(1);
    FileDownload file;
    file.url = server.url() + "/a";
    file.target = dir / "a";
    file.headers = {header};
    auto download = pool.download(file).get();
    ASSERT_FALSE(download);
    EXPECT_EQ(download.error().text(), "builder error");
    Request request;
    request.url = server.url() + "/a";
    request.headers = {header};
    auto fetched = pool.fetch(request).get();
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().text(), "builder error");
  }
  // 7 headers over 4 routes make 28 attempts, and none may reach the server. This tells a refusal
  // before sending from an error raised afterwards.
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_TRUE(fsys::is_empty(dir.path()));
}

// A request, where its redirect leads, and whether it should be followed.
struct RedirectCase {
  const char* label;
  Request request;  // its URL is a path, put on the first server
  bool across;      // redirected to the other server
  bool followed;
};

class Redirects : public testing::TestWithParam<RedirectCase> {};

// A body or a secret never reaches another origin; inside its origin, and
// for plain requests, redirects are followed as before.
TEST_P(Redirects, CarryBodiesAndSecretsOnlyWithinTheirOrigin) {
  // Two servers have two addresses and so two origins. A redirect within the first uses a bare
  // path, one to the other a full address.
  FakeServer first;
  FakeServer other;
  const std::string target = GetParam().across ? other.url() + "/landing" : "/landing";
  // A 307 keeps the method and body, so both pages must answer GET and POST; the landing page
  // echoes the body to show that it came along.
  for (const char* method : {"GET", "POST"}) {
    first.on(method, "/jump", [target](const test::RecordedRequest&) {
      return Reply{307, "", "text/plain", {{"Location", target}}};
    });
    for (FakeServer* server : {&first, &other})
      server->on(method, "/landing", [](const test::RecordedRequest& r) {
        return Reply{200, "landed:" + r.body, "text/plain"};
      });
  }
  Request request = GetParam().request;
  // The case holds only a path, because the table is built before any server exists.
  request.url = first.url() + request.url;
  auto response = Client().send(request);
  if (GetParam().followed) {
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->body, "landed:" + request.body);
  } else {
    ASSERT_FALSE(response) << response->body;
    // The text quotes the address asked for, not the target that was refused.
    EXPECT_EQ(response.error().text(), "error following redirect for url (" + request.url + ")");
    // An error alone could come after the request had leaked; a count of zero shows that the other
    // server was not contacted.
    EXPECT_EQ(other.request_count(), 0u);
  }
  TransferPool pool(1);
  auto fetched = pool.fetch(request).get();
  // The pool has to reach the same decision as the client; only success or failure is compared
  // here.
  EXPECT_EQ(fetched.has_value(), GetParam().followed);
}

// Builds a request for the table below. `secret` marks a request as confidential when its header
// names don't show it.
Request request(std::string method, std::vector<Header> headers, std::string body, bool secret = false) {
  Request made;
  made.method = std::move(method);
  made.url = "/jump";
  made.headers = std::move(headers);
  made.body = std::move(body);
  made.secret = secret;
  return made;
}

// Across origins, one reason is enough to refuse: a body, an Authorization or X-API-KEY header, or
// the secret mark. X-Custom is refused for its mark alone, while a plain Accept header passes. The
// last two cases repeat a body and an authorization within one origin, where both are followed.
INSTANTIATE_TEST_SUITE_P(
    Origins, Redirects,
    testing::Values(
        RedirectCase{
            "body_across",
            request("POST", {{"Content-Type", "application/x-www-form-urlencoded"}}, "device_code=d"), true,
            false},
        RedirectCase{"authorization_across", request("GET", {{"Authorization", "Bearer t"}}, ""), true,
                     false},
        RedirectCase{"api_key_across", request("GET", {{"X-API-KEY", "k"}}, ""), true, false},
        RedirectCase{"marked_secret_across", request("GET", {{"X-Custom", "s"}}, "", true), true, false},
        RedirectCase{"plain_across", request("GET", {{"Accept", "application/json"}}, ""), true, true},
        RedirectCase{"body_same_origin", request("POST", {}, "device_code=d"), false, true},
        RedirectCase{"authorization_same_origin", request("GET", {{"Authorization", "Bearer t"}}, ""), false,
                     true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velmora::http
