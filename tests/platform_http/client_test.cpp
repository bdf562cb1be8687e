/*
 * Runs Client against a local FakeServer and checks the answer or the exact error text. A test
 * registers its replies first, then asks for an address built from the server's own, then may read
 * back what the server recorded. A status that arrives is a response whatever its value; errors
 * stand for transfers that could not start or finish. Turning a bad status into an error is a
 * separate step, check_status, tested last without a server.
 */
#include "platform/http/client.h"

#include <gtest/gtest.h>

#include "support/fake_server.h"

namespace velmora::http {
namespace {

using test::FakeServer;
using test::Reply;

TEST(HttpClient, GetsTheBodyHeadersAndStatusOfAnyAnswer) {
  FakeServer server;
  server.get("/doc", Reply{200, "{\"a\":1}", "application/json", {{"X-Trace", "t1"}}});
  server.get("/missing", Reply{404, "<html>no</html>", "text/html"});
  Client client;
  auto ok = client.get(server.url() + "/doc", {{"Accept", "application/json"}});
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "{\"a\":1}");
  EXPECT_EQ(ok->header("x-trace"), "t1");
  EXPECT_EQ(ok->header("content-type"), "application/json");
  // An absent header of a response is an empty optional, whereas the server's record of a request
  // gives an empty string, as the user-agent check below relies on.
  EXPECT_FALSE(ok->header("x-absent"));
  auto missing = client.get(server.url() + "/missing");
  ASSERT_TRUE(missing);  // a status is an answer, not a failure
  EXPECT_EQ(missing->status, 404);
  EXPECT_FALSE(missing->ok());
  EXPECT_EQ(server.requests().at(0).header("accept"), "application/json");
  EXPECT_EQ(server.requests().at(0).header("user-agent"), "");  // no agent of our own
}

TEST(HttpClient, SendsMethodBodyAndHeaders) {
  FakeServer server;
  // Echoing the body lets the response prove that all 5000 bytes arrived, not just the head of the
  // request.
  server.on("POST", "/token", [](const test::RecordedRequest& request) {
    return Reply{200, "echo:" + request.body, "text/plain"};
  });
  Client client;
  Request request;
  request.method = "POST";
  request.url = server.url() + "/token";
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = std::string(5000, 'x');  // large enough for curl to consider "Expect: 100-continue"
  auto response = client.send(request);
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->body, "echo:" + request.body);
  auto recorded = server.requests().at(0);
  EXPECT_EQ(recorded.method, "POST");
  EXPECT_EQ(recorded.header("content-type"), "application/x-www-form-urlencoded");
  // curl can add this header by itself and then hold the body back until the server agrees; a
  // server that doesn't answer it would delay the request.
  EXPECT_EQ(recorded.header("expect"), "");
}

TEST(HttpClient, FollowsRedirectsAndReportsTheFinalAddress) {
  FakeServer server;
  // The Location is a bare path, so it has to be resolved against the address that was asked for
  // before it can be followed.
  server.get("/old", Reply{302, "", "text/plain", {{"Location", "/new"}}});
  server.get("/new", Reply{200, "moved here", "text/plain"});
  auto response = Client().get(server.url() + "/old");
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->body, "moved here");
  EXPECT_EQ(response->url, server.url() + "/new");
}

TEST(HttpClient, StreamsTheBodyInPiecesAndStopsWhenTheSinkSaysSo) {
  FakeServer server;
  // At 4 MiB the body is too large to come in one chunk, so the sink has to append; where the
  // chunks break is not fixed.
  const std::string big(4 * 1024 * 1024, 'b');
  server.get("/big", Reply{200, big, "application/octet-stream"});
  std::string received;
  Request request;
  request.url = server.url() + "/big";
  auto whole = Client().stream(request, [&](std::string_view chunk) {
    received.append(chunk);
    return true;
  });
  ASSERT_TRUE(whole) << whole.error().text();
  // With a sink, the bytes go to it alone and the response keeps just its status, headers and
  // address.
  EXPECT_TRUE(whole->body.empty());
  EXPECT_EQ(received, big);

  // A sink that returns false ends the transfer as a failure, with the same text as a body cut
  // short by the server: the text alone doesn't tell the two apart.
  auto stopped = Client().stream(request, [](std::string_view) { return false; });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().text(), "request or response body error");
}

// One failing address and its expected text. Both are functions because the server, and so its
// address, exists only once the test runs.
struct FailureCase {
  const char* label;
  std::function<std::string(FakeServer&)> url;  // prepares the server, gives the address asked for
  // Receives the address that url returned, for the texts that quote it.
  std::function<std::string(const std::string& url)> text;
};

class HttpFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(HttpFailures, GiveTheirTexts) {
  FakeServer server;
  // Has to run before the request: besides giving the address, it registers the replies the case
  // needs.
  const std::string url = GetParam().url(server);
  auto response = Client().get(url);
  // The message is evaluated only when the assertion fails, so the status is read only from a
  // response that exists.
  ASSERT_FALSE(response) << "status " << response->status;
  EXPECT_EQ(response.error().text(), GetParam().text(url));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HttpFailures,
    testing::Values(
        FailureCase{
            "closed_port",
            [](FakeServer&) { return "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/x.json"; },
            [](const std::string& url) { return "error sending request for url (" + url + ")"; }},
        FailureCase{"redirect_loop",
                    [](FakeServer& s) {
                      // The reply points back at itself, so following it can end only by the
                      // client giving up.
                      s.get("/loop", Reply{302, "", "text/plain", {{"Location", "/loop"}}});
                      return s.url() + "/loop";
                    },
                    [](const std::string& url) { return "error following redirect for url (" + url + ")"; }},
        FailureCase{"redirect_to_file_scheme",
                    [](FakeServer& s) {
                      // The error quotes the refused target, not the address first asked for,
                      // unlike the loop above.
                      s.get("/jump", Reply{301, "", "text/plain", {{"Location", "file:///etc/passwd"}}});
                      return s.url() + "/jump";
                    },
                    [](const std::string&) {
                      return std::string("error following redirect for url (file:///etc/passwd)");
                    }},
        FailureCase{"truncated_body",
                    [](FakeServer& s) {
                      Reply reply{200, std::string(100000, 'z'), "application/json"};
                      reply.cut_after = 1000;
                      s.get("/cut", reply);
                      return s.url() + "/cut";
                    },
                    [](const std::string&) { return std::string("request or response body error"); }},
        FailureCase{"file_scheme", [](FakeServer&) { return std::string("file:///etc/hostname"); },
                    [](const std::string& url) { return "adresse non prise en charge (" + url + ")"; }},
        FailureCase{"file_scheme_without_slashes",
                    [](FakeServer&) { return std::string("file:/etc/hostname"); },
                    [](const std::string& url) { return "adresse non prise en charge (" + url + ")"; }},
        FailureCase{"other_scheme_in_capitals", [](FakeServer&) { return std::string("FTP://127.0.0.1/x"); },
                    [](const std::string& url) { return "adresse non prise en charge (" + url + ")"; }},
        FailureCase{"web_scheme_in_capitals_without_a_host",
                    [](FakeServer&) { return std::string("HTTP://"); },
                    [](const std::string&) { return std::string("builder error"); }},
        FailureCase{"not_a_url", [](FakeServer&) { return std::string("no scheme here"); },
                    [](const std::string&) { return std::string("builder error"); }}),
    [](const auto& info) { return std::string(info.param.label); });

// 2xx gives no error, 4xx blames the client and 5xx the server. 599 has no standard reason phrase,
// so a placeholder takes its place.
TEST(HttpStatus, CheckedStatusesGiveTheirTexts) {
  struct Case {
    long status;
    std::optional<std::string> text;
  };
  // Nothing connects here; the address only has to reappear in the text.
  const std::string url = "http://127.0.0.1:1/a";
  for (const Case& c : std::vector<Case>{
           {200, std::nullopt},
           {299, std::nullopt},
           {404, "HTTP status client error (404 Not Found) for url (http://127.0.0.1:1/a)"},
           {403, "HTTP status client error (403 Forbidden) for url (http://127.0.0.1:1/a)"},
           {500, "HTTP status server error (500 Internal Server Error) for url (http://127.0.0.1:1/a)"},
           {503, "HTTP status server error (503 Service Unavailable) for url (http://127.0.0.1:1/a)"},
           {599, "HTTP status server error (599 <unknown status code>) for url (http://127.0.0.1:1/a)"},
       }) {
    Response response;
    response.status = c.status;
    response.url = url;
    auto error = check_status(response);
    // Stops the test on a mismatch, so that the expected text read below is there whenever an
    // error is.
    ASSERT_EQ(error.has_value(), c.text.has_value()) << c.status;
    if (error) {
      EXPECT_EQ(error->text(), *c.text);
    }
  }
  EXPECT_EQ(decode_error().text(), "error decoding response body");
}

}  // namespace
}  // namespace velmora::http
