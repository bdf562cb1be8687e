/*
 * Checks how the sign-in replies are read into records and how the device code answer is written
 * back out as JSON. A table pairs reply bodies with the verdict expected of a decoder, and one
 * loop runs every row through a common yes-or-no signature. Since a verdict says nothing about
 * content, separate tests compare the decoded values, the wording of refusals and the written
 * text. The tests share only constant text and helpers that build bodies, so they can run in any
 * order.
 */
#include "auth/records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora::auth {
namespace {

// One row of the table: `decodes` is run on `body`, and its verdict must equal `accepted`. `name`
// serves only the failure message.
struct DecodeCase {
  std::string name;
  std::function<bool(std::string_view)> decodes;
  std::string body;
  bool accepted;
};

// Hides the record type a decoder returns, so that decoders of different records fit in one table.
// Only success or failure survives; the value and the error message are dropped, which is why
// other tests look at those.
template <class T>
std::function<bool(std::string_view)> decoder(json::Result<T> (*decode)(std::string_view)) {
  return [decode](std::string_view body) { return decode(body).has_value(); };
}

// Has neither braces nor an `interval`, so that a case can add its own interval and further keys
// before closing the object.
const std::string device_code_fields =
    R"("device_code":"DC","user_code":"ABCD-EFGH","verification_uri":"https://www.microsoft.com/link","expires_in":900)";

// The interval is pasted in as raw JSON, not quoted or converted. Passing `5` gives a number,
// while passing `"5"` with its quotes gives a string, and `5.0` reaches the decoder exactly as
// spelled.
std::string device_code_with_interval(const std::string& interval) {
  return "{" + device_code_fields + R"(,"interval":)" + interval + "}";
}

// The interval rows fix the range and the spelling: 18446744073709551615, the largest 64-bit
// unsigned value, is accepted and one more is refused, and `5.0` and `5e0` are refused although
// both equal 5. Other rows show that unknown keys are ignored, repeated known keys are refused,
// and only white space may follow the object.
std::vector<DecodeCase> decode_cases() {
  const auto device = decoder(decode_device_code_response);
  const auto token = decoder(decode_token_response);
  const auto xbl = decoder(decode_xbl_response);
  const auto mc_auth = decoder(decode_mc_auth_response);
  const auto mc_profile = decoder(decode_mc_profile_response);
  const auto token_error = decoder(decode_token_error_response);
  return {
      {"device code with extra message", device,
       "{" + device_code_fields + R"(,"interval":5,"message":{"any":[1,2,null]}})", true},
      {"interval 5", device, device_code_with_interval("5"), true},
      {"interval largest u64", device, device_code_with_interval("18446744073709551615"), true},
      {"interval 5.0", device, device_code_with_interval("5.0"), false},
      {"interval -1", device, device_code_with_interval("-1"), false},
      {"interval as text", device, device_code_with_interval(R"("5")"), false},
      {"interval with exponent", device, device_code_with_interval("5e0"), false},
      {"interval beyond u64", device, device_code_with_interval("18446744073709551616"), false},
      {"device code missing user_code", device,
       R"({"device_code":"DC","verification_uri":"u","interval":5,"expires_in":900})", false},
      {"device code repeated", device, "{" + device_code_fields + R"(,"interval":5,"device_code":"B"})",
       false},
      {"device code trailing white space", device, device_code_with_interval("5") + " \t\r\n", true},
      {"device code trailing x", device, device_code_with_interval("5") + " x", false},
      {"device code as array", device, "[" + device_code_with_interval("5") + "]", false},
      {"device code not JSON", device, "<html>refused</html>", false},
      {"token with refresh token", token, R"({"access_token":"AT","refresh_token":"RT"})", true},
      {"token with null refresh token", token, R"({"access_token":"AT","refresh_token":null})", true},
      {"token without refresh token", token, R"({"access_token":"AT","token_type":"Bearer"})", true},
      {"token refresh token as number", token, R"({"access_token":"AT","refresh_token":5})", false},
      {"token without access token", token, R"({"refresh_token":"RT"})", false},
      {"token access token twice", token, R"({"access_token":"A","access_token":"B"})", false},
      {"token access token null", token, R"({"access_token":null})", false},
      {"xbl well formed", xbl, R"({"Token":"T","DisplayClaims":{"xui":[{"uhs":"H"}]}})", true},
      {"xbl empty xui", xbl, R"({"Token":"T","DisplayClaims":{"xui":[]}})", true},
      {"xbl lower-case token", xbl, R"({"token":"T","DisplayClaims":{"xui":[]}})", false},
      {"xbl without DisplayClaims", xbl, R"({"Token":"T"})", false},
      {"xbl without xui", xbl, R"({"Token":"T","DisplayClaims":{}})", false},
      {"xbl entry without uhs", xbl, R"({"Token":"T","DisplayClaims":{"xui":[{"xid":"1"}]}})", false},
      {"xbl xui as object", xbl, R"({"Token":"T","DisplayClaims":{"xui":{"uhs":"H"}}})", false},
      {"xsts refusal", xbl,
       R"({"Identity":"0","XErr":2148916233,"Message":"","Redirect":"https://start.ui.xboxlive.com/CreateAccount"})",
       false},
      {"game login", mc_auth,
       R"({"username":"u","access_token":"MC","token_type":"Bearer","expires_in":86400})", true},
      {"game login without token", mc_auth, R"({"username":"u"})", false},
      {"game profile", mc_profile, R"({"id":"069a79f444e94726a5befca90e38aaf5","name":"Notch","skins":[]})",
       true},
      {"game profile without name", mc_profile, R"({"id":"069a79f444e94726a5befca90e38aaf5"})", false},
      {"game profile refusal", mc_profile, R"({"path":"/minecraft/profile","error":"NOT_FOUND"})", false},
      {"token error answer", token_error,
       R"({"error":"authorization_pending","error_description":"AADSTS70016"})", true},
      {"token error answer without code", token_error, R"({"error_description":"x"})", false},
  };
}

TEST(SignInRecords, DecodeAcceptsExactlyTheWellFormedReplies) {
  for (const DecodeCase& c : decode_cases()) {
    // Expects rather than asserts, so one wrong verdict doesn't hide the rows after it.
    EXPECT_EQ(c.decodes(c.body), c.accepted) << c.name << ": " << c.body;
  }
}

TEST(SignInRecords, DecodedValuesAreCopiedUnchanged) {
  // The spaces around `DC` are part of the value and must survive: a trimmed code would no longer
  // be the one the service issued.
  auto device = decode_device_code_response(
      R"({"device_code":" DC ","user_code":"ABCD-EFGH","verification_uri":"https://www.microsoft.com/link","interval":5,"expires_in":900})");
  ASSERT_TRUE(device) << device.error().text();
  EXPECT_EQ(*device, (DeviceCodeResponse{" DC ", "ABCD-EFGH", "https://www.microsoft.com/link", 5, 900}));

  // An explicit null must give an empty optional, not an empty string or a refusal.
  auto token = decode_token_response(R"({"access_token":"AT","refresh_token":null})");
  ASSERT_TRUE(token);
  EXPECT_EQ(*token, (TokenResponse{"AT", std::nullopt}));

  // Two entries show that the list is kept whole and in order. The table also accepts an empty
  // `xui`, so code that takes the first entry must check that there is one.
  auto xbl =
      decode_xbl_response(R"({"Token":"T","DisplayClaims":{"xui":[{"uhs":"first"},{"uhs":"second"}]}})");
  ASSERT_TRUE(xbl);
  EXPECT_EQ(xbl->token, "T");
  EXPECT_EQ(xbl->display_claims.xui, (std::vector<XuiEntry>{{"first"}, {"second"}}));

  auto profile = decode_mc_profile_response(R"({"id":"069a79f444e94726a5befca90e38aaf5","name":"Notch"})");
  ASSERT_TRUE(profile);
  EXPECT_EQ(*profile, (McProfileResponse{"069a79f444e94726a5befca90e38aaf5", "Notch"}));
}

TEST(SignInRecords, ReaderMessagesNameTheRecord) {
  // These never reach the page, but they show which rule refused the reply.
  auto lower = decode_xbl_response(R"({"token":"T","DisplayClaims":{"xui":[]}})");
  // Asserting the failure first matters, because `error()` may only be read from a result that
  // holds no value.
  ASSERT_FALSE(lower);
  EXPECT_EQ(lower.error().message, "missing field `Token`");
  auto twice = decode_token_response(R"({"access_token":"A","access_token":"B"})");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().message, "duplicate field `access_token`");
  // The number is quoted as it was spelled, `5.0` and not `5`, so the message shows why a value
  // equal to a whole number was refused.
  auto fractional = decode_device_code_response(device_code_with_interval("5.0"));
  ASSERT_FALSE(fractional);
  EXPECT_EQ(fractional.error().message, "invalid type: floating point `5.0`, expected u64");
}

// Comparing the compact text as a whole makes key order, names and number format all count; a key
// added, dropped or moved changes the string.
TEST(SignInRecords, DeviceCodeInfoIsWrittenWithItsFiveKeysInOrder) {
  DeviceCodeInfo info = to_info({"DC", "ABCD-EFGH", "https://www.microsoft.com/link", 5, 900});
  EXPECT_EQ(
      json::compact(to_json(info)),
      R"({"device_code":"DC","user_code":"ABCD-EFGH","verification_uri":"https://www.microsoft.com/link","interval":5,"expires_in":900})");
  // Signed and unsigned 5 print alike, so the text comparison can't tell them apart and the stored
  // number type is checked on its own.
  EXPECT_TRUE(to_json(info)["interval"].is_number_unsigned());
}

}  // namespace
}  // namespace velmora::auth
