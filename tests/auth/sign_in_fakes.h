// Fakes of the four sign-in services on one loopback server, with scripted
// token answers and a sleeper that records each wait instead of sleeping.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "auth/poll_wait.h"
#include "platform/services/services.h"
#include "support/fake_server.h"

namespace velmora::auth::fake {

inline constexpr const char* device_code_path = "/consumers/oauth2/v2.0/devicecode";
inline constexpr const char* token_path = "/consumers/oauth2/v2.0/token";
inline constexpr const char* user_auth_path = "/user/authenticate";
inline constexpr const char* xsts_path = "/xsts/authorize";
inline constexpr const char* game_login_path = "/authentication/login_with_xbox";
inline constexpr const char* game_profile_path = "/minecraft/profile";

// Every secret the fakes hand out holds this marker, so a test can tell that
// none of them leaked into a text.
inline constexpr const char* secret_marker = "SECRET";
// The space, `&`, `=` and `+` have a meaning of their own in a form body, so a client that sends
// this code unencoded fails the body check: the expected form is `DEVICE+SECRET%26%3D%2B`.
inline constexpr const char* device_code = "DEVICE SECRET&=+";
inline constexpr const char* microsoft_token = "ms-access-SECRET";
inline constexpr const char* user_token = "xbl-user-SECRET";
inline constexpr const char* xsts_token = "xsts-SECRET";
inline constexpr const char* game_token = "mc-access-SECRET";
inline constexpr const char* player_id = "069a79f444e94726a5befca90e38aaf5";
inline constexpr const char* player_name = "Notch";

inline test::Reply json_reply(int status, std::string body) {
  test::Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}
// The code goes into the JSON without escaping, so it must hold no quote or backslash. The
// description carries the secret marker, which exposes a client that copies the server's wording
// into its own error text.
inline test::Reply token_refusal(const std::string& code) {
  return json_reply(400, R"({"error":")" + code +
                             R"(","error_description":"AADSTS70016: pending SECRET","error_codes":[70016]})");
}
inline test::Reply pending() { return token_refusal("authorization_pending"); }
inline test::Reply slow_down() { return token_refusal("slow_down"); }
inline test::Reply token_granted() {
  return json_reply(
      200,
      std::string(
          R"({"token_type":"Bearer","scope":"XboxLive.signin offline_access","expires_in":3600,"access_token":")") +
          microsoft_token + R"(","refresh_token":"ms-refresh-SECRET"})");
}

class SignInFakes {
 public:
  // All four services share one base URL, so only the path tells them apart, and the server's
  // single request list gives the order across services. These answers make a full sign-in
  // succeed; a test then overrides just the step it is about.
  SignInFakes() {
    services.microsoft_login = server.url();
    services.xbox_user_auth = server.url();
    services.xbox_xsts = server.url();
    services.minecraft_services = server.url();
    services.microsoft_client_id = "test-client";
    // The device code is written out here and again in the `device_code` constant. The two must
    // stay equal, since a test compares the parsed answer with the constant.
    reply(
        device_code_path,
        json_reply(
            200,
            std::string(R"({"user_code":"ABCD-EFGH","device_code":")") + "DEVICE SECRET&=+" +
                R"(","verification_uri":"https://www.microsoft.com/link","expires_in":900,"interval":5,"message":"Go to the page"})"));
    // The handler captures `this`, so the object has to stay at one address while the server can
    // still call it.
    server.on("POST", token_path, [this](const test::RecordedRequest&) { return next_token_answer(); });
    // Two hashes are offered although the game login request is expected to carry `hash-1`, the
    // first.
    reply(user_auth_path,
          json_reply(200, std::string(R"({"IssueInstant":"2024-01-01T00:00:00Z","Token":")") + user_token +
                              R"(","DisplayClaims":{"xui":[{"uhs":"hash-1"},{"uhs":"hash-2"}]}})"));
    reply(xsts_path, json_reply(200, std::string(R"({"Token":")") + xsts_token +
                                         R"(","DisplayClaims":{"xui":[{"uhs":"hash-1"}]}})"));
    reply(game_login_path,
          json_reply(200, std::string(R"({"username":"u-1","roles":[],"access_token":")") + game_token +
                              R"(","token_type":"Bearer","expires_in":86400})"));
    game_profile_reply(player_id, player_name);
  }

  // The answers of the token endpoint, one per attempt; a grant once they run out.
  void script_token(std::vector<test::Reply> answers) {
    // The handler takes from the same queue, hence the lock. A new script replaces whatever was
    // left of the previous one.
    std::lock_guard guard(mutex_);
    token_script_.assign(answers.begin(), answers.end());
  }

  // Failure tests call this for a path the constructor has already set and count on the later
  // answer being the one served.
  void reply(const std::string& path, test::Reply answer) {
    server.on("POST", path, [answer](const test::RecordedRequest&) { return answer; });
  }

  // The profile is the one step read with GET, so it cannot go through `reply`. Id and name are
  // inserted unescaped.
  void game_profile_reply(const std::string& id, const std::string& name) {
    server.get(game_profile_path,
               json_reply(200, R"({"id":")" + id + R"(","name":")" + name + R"(","skins":[],"capes":[]})"));
  }

  // The server's order is kept, so `at(0)` is the first request to that path.
  std::vector<test::RecordedRequest> requests_to(const std::string& path) const {
    std::vector<test::RecordedRequest> out;
    for (auto& request : server.requests())
      if (request.path == path) out.push_back(request);
    return out;
  }

  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (auto& request : server.requests()) out.push_back(request.path);
    return out;
  }

  test::FakeServer server;
  services::Services services = services::Services::defaults();

 private:
  // Each attempt uses up one scripted answer. With the script `{pending()}` the first attempt is
  // refused and the second granted; with no script the first is granted.
  test::Reply next_token_answer() {
    std::lock_guard guard(mutex_);
    if (token_script_.empty()) return token_granted();
    test::Reply answer = token_script_.front();
    token_script_.pop_front();
    return answer;
  }

  std::mutex mutex_;
  std::deque<test::Reply> token_script_;
};

// Records each wait, and how many token attempts the fake had seen by then.
struct RecordingSleeper {
  // Held by reference, so the fakes must outlive this recorder.
  const SignInFakes& fakes;
  std::vector<std::uint64_t> waits;
  std::vector<std::size_t> attempts_before_wait;

  // The returned callable points back at this object, which must neither move nor die before the
  // login call ends. It returns at once, so even a wait of a day costs no time.
  Sleeper sleeper() {
    return [this](std::chrono::seconds wait) {
      waits.push_back(static_cast<std::uint64_t>(wait.count()));
      attempts_before_wait.push_back(fakes.requests_to(token_path).size());
    };
  }
};

}  // namespace velmora::auth::fake
