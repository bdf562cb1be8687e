/*
 * Runs the device-code sign-in against the fakes and checks when polling waits, where a failure
 * stops the chain and with which text, and what the requests carry. The login call polls the token
 * endpoint, then goes through user authentication, XSTS, game login and game profile in that
 * order, passing tokens along. Answers must be scripted before that call, because it returns only
 * once the chain has ended; the recorded requests are read afterwards. Waits go through the
 * sleeper argument, so the polling cases finish without real delays.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "auth/microsoft_login.h"
#include "auth/poll_wait.h"
#include "sign_in_fakes.h"

namespace velmora::auth {
namespace {

using namespace fake;

// One polling run: `interval` is what the caller passes in, in seconds, and `waits` is what the
// sleeper must have been asked for, one entry per refused attempt.
struct PollCase {
  std::string name;
  std::uint64_t interval;
  std::vector<test::Reply> answers;  // before the grant
  std::vector<std::uint64_t> waits;
};

TEST(TokenPoll, WaitsFollowTheAnswers) {
  constexpr auto huge = std::numeric_limits<std::uint64_t>::max();
  // A pending answer keeps the interval, while a slow down adds 5 seconds that last for the rest
  // of the run: from 3, the answers pending, slow down, pending give 3, 8, 8. From `huge - 2` the
  // addition stops at the maximum instead of wrapping to a tiny value, and each wait is then cut
  // to 86400.
  const std::vector<PollCase> cases = {
      {"granted at once", 3, {}, {}},
      {"two pending", 3, {pending(), pending()}, {3, 3}},
      {"slow down lasts", 3, {pending(), slow_down(), pending()}, {3, 8, 8}},
      {"two slow downs", 3, {slow_down(), slow_down()}, {8, 13}},
      {"interval 0", 0, {pending(), pending()}, {0, 0}},
      {"huge interval clamped to a day", huge, {pending()}, {longest_wait_seconds}},
      {"slow down saturates", huge - 2, {slow_down(), slow_down(), pending()}, {86400, 86400, 86400}},
  };
  // Fresh fakes per case keep the script and the recorded requests of one case out of the next.
  for (const PollCase& c : cases) {
    SignInFakes fakes;
    fakes.script_token(c.answers);
    RecordingSleeper sleeper{fakes, {}, {}};
    auto signed_in = login_with_device_code(fakes.services, device_code, c.interval, sleeper.sleeper());
    ASSERT_TRUE(signed_in) << c.name << ": " << signed_in.error().text();
    EXPECT_EQ(sleeper.waits, c.waits) << c.name;
    // The first attempt goes out before any wait, and each wait follows one refused attempt.
    std::vector<std::size_t> expected_attempts;
    // Three waits, for example, must have seen 1, 2 and 3 attempts.
    for (std::size_t i = 1; i <= c.waits.size(); ++i) expected_attempts.push_back(i);
    EXPECT_EQ(sleeper.attempts_before_wait, expected_attempts) << c.name;
    // The extra attempt is the one that gets the grant after the scripted answers have run out.
    EXPECT_EQ(fakes.requests_to(token_path).size(), c.answers.size() + 1) << c.name;
  }
}

TEST(TokenPoll, WaitArithmeticSaturatesAndClamps) {
  constexpr auto huge = std::numeric_limits<std::uint64_t>::max();
  // The step is 5, so `huge - 5` lands exactly on the maximum without overflow, while `huge - 4`
  // is the first value that would wrap, to 0, under plain unsigned addition.
  EXPECT_EQ(slowed_down(3), 8u);
  EXPECT_EQ(slowed_down(huge - 5), huge);
  EXPECT_EQ(slowed_down(huge - 4), huge);
  EXPECT_EQ(slowed_down(huge), huge);
  // Zero passes unchanged: there is no lower bound on a wait. The upper bound is inclusive, so
  // 86400 stays and 86401 is the first value to be cut.
  EXPECT_EQ(clamped_wait(0), std::chrono::seconds(0));
  EXPECT_EQ(clamped_wait(86400), std::chrono::seconds(86400));
  EXPECT_EQ(clamped_wait(86401), std::chrono::seconds(86400));
  EXPECT_EQ(clamped_wait(huge), std::chrono::seconds(86400));
}

TEST(TokenPoll, RealSleeperWaitsTheWholeSecond) {
  // The steady clock is not moved by changes to the system time. Only a lower bound is checked,
  // because a loaded machine may wake the thread late.
  const auto start = std::chrono::steady_clock::now();
  real_sleeper()(std::chrono::seconds(1));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

struct FailureCase {
  std::string name;
  std::string path;  // the step that answers
  test::Reply answer;
  std::string text;
  std::vector<std::string> requests;  // the paths that were reached, in order
};

TEST(SignIn, FailuresEndWithTheirTextAndGoNoFurther) {
  const std::string decoding = "erreur réseau: error decoding response body";
  const std::vector<std::string> to_token = {token_path};
  const std::vector<std::string> to_user = {token_path, user_auth_path};
  const std::vector<std::string> to_xsts = {token_path, user_auth_path, xsts_path};
  const std::vector<std::string> to_login = {token_path, user_auth_path, xsts_path, game_login_path};
  // Only a well-formed token refusal and an empty `xui` list get a text of their own. Elsewhere a
  // refusing status, a body that is not JSON and a missing field all end in the same decoding
  // text, so the server's own wording, such as the XErr number, does not show.
  const std::vector<FailureCase> cases = {
      {"expired", token_path, token_refusal("expired_token"), "délai d'authentification expiré", to_token},
      {"declined", token_path, token_refusal("access_denied"), "connexion refusée (access_denied)", to_token},
      {"unknown client", token_path, token_refusal("invalid_client"), "connexion refusée (invalid_client)",
       to_token},
      {"refusal that is no error answer", token_path, json_reply(500, "<html>SECRET</html>"), decoding,
       to_token},
      {"grant without access token", token_path, json_reply(200, R"({"refresh_token":"r-SECRET"})"), decoding,
       to_token},
      {"empty xui", user_auth_path, json_reply(200, R"({"Token":"x-SECRET","DisplayClaims":{"xui":[]}})"),
       "réponse inattendue de xbl display claims vides", to_user},
      {"user authentication refused", user_auth_path, json_reply(400, ""), decoding, to_user},
      {"xsts refusal", xsts_path,
       json_reply(
           401,
           R"({"Identity":"0","XErr":2148916233,"Message":"","Redirect":"https://start.ui.xboxlive.com/CreateAccount"})"),
       decoding, to_xsts},
      {"xsts without claims", xsts_path, json_reply(200, R"({"Token":"x-SECRET"})"), decoding, to_xsts},
      {"game login refused", game_login_path,
       json_reply(403, R"({"path":"/authentication/login_with_xbox"})"), decoding, to_login},
      // A line break in the game token would smuggle a header into the profile request.
      {"game token with a line break", game_login_path,
       json_reply(200, R"({"access_token":"mc-SECRET\r\nX-Injected: 1"})"), decoding, to_login},
  };
  for (const FailureCase& c : cases) {
    SignInFakes fakes;
    // The token endpoint draws its answers from the script, so its failure goes there; the other
    // steps have one fixed answer to replace.
    if (c.path == token_path)
      fakes.script_token({c.answer});
    else
      fakes.reply(c.path, c.answer);
    RecordingSleeper sleeper{fakes, {}, {}};
    // The interval is not zero, so a final refusal mistaken for a pending one would leave a wait
    // of 5 in the recorder.
    auto signed_in = login_with_device_code(fakes.services, device_code, 5, sleeper.sleeper());
    ASSERT_FALSE(signed_in) << c.name;
    EXPECT_EQ(signed_in.error().text(), c.text) << c.name;
    EXPECT_EQ(signed_in.error().text().find(secret_marker), std::string::npos) << c.name;
    // Comparing the whole list proves both that the earlier steps ran once each and that nothing
    // was sent after the failing one.
    EXPECT_EQ(fakes.paths(), c.requests) << c.name;
    EXPECT_TRUE(sleeper.waits.empty()) << c.name;
  }
}

TEST(SignIn, GameProfileMissingEndsAsDecodingFailure) {
  SignInFakes fakes;
  // This replaces the profile set up by the constructor. All earlier steps succeed, so a game
  // token has been obtained, yet without a profile the sign-in as a whole still fails.
  fakes.server.get(game_profile_path,
                   json_reply(404, R"({"path":"/minecraft/profile","error":"NOT_FOUND"})"));
  auto signed_in = login_with_device_code(fakes.services, device_code, 0, [](std::chrono::seconds) {});
  ASSERT_FALSE(signed_in);
  EXPECT_EQ(signed_in.error().text(), "erreur réseau: error decoding response body");
}

TEST(SignIn, DeviceCodeRefusalIsADecodingFailure) {
  SignInFakes fakes;
  fakes.reply(
      device_code_path,
      json_reply(
          400,
          R"({"error":"invalid_client","error_description":"AADSTS700016: Application with identifier 'COLLE_TON_CLIENT_ID_AZURE_ICI' was not found"})"));
  // The server's description stays out of the error: only the general decoding text comes back.
  auto response = request_device_code(fakes.services);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().text(), "erreur réseau: error decoding response body");
}

TEST(SignIn, ClosedPortNamesTheAddress) {
  services::Services services = services::Services::defaults();
  // Redirecting this one service is enough, since both calls below send their first request to it
  // and get no further.
  const std::string base = "http://127.0.0.1:" + std::to_string(test::closed_port());
  services.microsoft_login = base;
  auto response = request_device_code(services);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().text(),
            "erreur réseau: error sending request for url (" + base + "/consumers/oauth2/v2.0/devicecode)");

  // The sleeper fails the test if called: an unreachable server ends the polling at once and is
  // not treated as a pending answer.
  auto signed_in = login_with_device_code(services, device_code, 0, [](std::chrono::seconds) { FAIL(); });
  ASSERT_FALSE(signed_in);
  EXPECT_EQ(signed_in.error().text(),
            "erreur réseau: error sending request for url (" + base + "/consumers/oauth2/v2.0/token)");
}

TEST(SignIn, TransportFailureMidChainIsNotRetried) {
  SignInFakes fakes;
  const std::string base = "http://127.0.0.1:" + std::to_string(test::closed_port());
  // Only XSTS points at the closed port; the token and user steps still reach the live server.
  fakes.services.xbox_xsts = base;
  fakes.script_token({pending()});
  RecordingSleeper sleeper{fakes, {}, {}};
  auto signed_in = login_with_device_code(fakes.services, device_code, 2, sleeper.sleeper());
  ASSERT_FALSE(signed_in);
  EXPECT_EQ(signed_in.error().text(),
            "erreur réseau: error sending request for url (" + base + "/xsts/authorize)");
  // Two token requests are the pending answer and the grant. A retry from the start would raise
  // this count, and a retry of the user step the one below.
  EXPECT_EQ(fakes.requests_to(token_path).size(), 2u);
  EXPECT_EQ(fakes.requests_to(user_auth_path).size(), 1u);
}

TEST(SignIn, RequestsCarryExactlyTheirBodies) {
  SignInFakes fakes;
  auto code = request_device_code(fakes.services);
  ASSERT_TRUE(code) << code.error().text();
  EXPECT_EQ(*code, (DeviceCodeResponse{device_code, "ABCD-EFGH", "https://www.microsoft.com/link", 5, 900}));
  // One pending answer makes the client send the token form twice, which shows that a repeated
  // attempt carries the same body as the first.
  fakes.script_token({pending()});
  auto signed_in = login_with_device_code(fakes.services, code->device_code, 0, [](std::chrono::seconds) {});
  ASSERT_TRUE(signed_in) << signed_in.error().text();
  EXPECT_EQ(signed_in->access_token, game_token);
  EXPECT_EQ(signed_in->profile, (McProfileResponse{player_id, player_name}));

  struct Expected {
    std::string method, path, content_type, body, authorization;
  };
  const std::string form = "application/x-www-form-urlencoded";
  // In form encoding the space becomes `+` and the literal `+` becomes `%2B`; the colons of the
  // grant type become `%3A`.
  const std::string token_form =
      "client_id=test-client&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code"
      "&device_code=DEVICE+SECRET%26%3D%2B";
  // Bodies are compared as text, so key order and spacing count too. The game token travels in a
  // header, and only on the last request.
  const std::vector<Expected> expected = {
      {"POST", device_code_path, form, "client_id=test-client&scope=XboxLive.signin+offline_access", ""},
      {"POST", token_path, form, token_form, ""},
      {"POST", token_path, form, token_form, ""},
      {"POST", user_auth_path, "application/json",
       R"({"Properties":{"AuthMethod":"RPS","SiteName":"user.auth.xboxlive.com","RpsTicket":"d=ms-access-SECRET"},"RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})",
       ""},
      {"POST", xsts_path, "application/json",
       R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["xbl-user-SECRET"]},"RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})",
       ""},
      {"POST", game_login_path, "application/json", R"({"identityToken":"XBL3.0 x=hash-1;xsts-SECRET"})", ""},
      {"GET", game_profile_path, "", "", "Bearer mc-access-SECRET"},
  };
  const auto requests = fakes.server.requests();
  // The lengths must match before the loop, which indexes both lists with the same `i`.
  ASSERT_EQ(requests.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& got = requests[i];
    EXPECT_EQ(got.method, expected[i].method) << i;
    EXPECT_EQ(got.path, expected[i].path) << i;
    // Parameters belong in the body, so a secret placed in the URL would fail here.
    EXPECT_EQ(got.query, "") << i;
    EXPECT_EQ(got.header("Content-Type"), expected[i].content_type) << i;
    EXPECT_EQ(got.body, expected[i].body) << i;
    EXPECT_EQ(got.header("Authorization"), expected[i].authorization) << i;
  }
}

TEST(SignIn, SettingsNameTheServices) {
  SignInFakes fakes;
  fakes.services.xbox_site_name = "site.test";
  fakes.services.xbox_relying_party = "rp://xbox.test";
  fakes.services.minecraft_relying_party = "rp://game.test/";
  fakes.services.microsoft_client_id = "another-client";
  auto signed_in = login_with_device_code(fakes.services, "dc", 0, [](std::chrono::seconds) {});
  ASSERT_TRUE(signed_in) << signed_in.error().text();
  // `rfind` with start position 0 can only match at the beginning, so this is a prefix check.
  EXPECT_EQ(fakes.requests_to(token_path).at(0).body.rfind("client_id=another-client&", 0), 0u);
  const std::string user_body = fakes.requests_to(user_auth_path).at(0).body;
  EXPECT_NE(user_body.find(R"("SiteName":"site.test")"), std::string::npos) << user_body;
  EXPECT_NE(user_body.find(R"("RelyingParty":"rp://xbox.test")"), std::string::npos) << user_body;
  // The game's relying party belongs to the XSTS request, while the Xbox one goes into user
  // authentication; distinct values reveal a swap.
  const std::string xsts_body = fakes.requests_to(xsts_path).at(0).body;
  EXPECT_NE(xsts_body.find(R"("RelyingParty":"rp://game.test/")"), std::string::npos) << xsts_body;
}

}  // namespace
}  // namespace velmora::auth
