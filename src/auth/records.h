// The replies of the Microsoft sign-in chain, and the one record it answers.
//
// Each reply is decoded whole as one JSON object: unknown keys are skipped, a
// listed key given twice, a required key missing or a value of another type
// refuses the whole reply, and only white space may follow the object. Keys
// match exactly, case included. A refused reply reaches the player only as
// "error decoding response body"; the reader's own message stays inside.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/fields.h"

namespace velmora::auth {

// The device-code request's reply.
struct DeviceCodeResponse {
  std::string device_code;
  std::string user_code;
  std::string verification_uri;
  std::uint64_t interval = 0;    // seconds between token attempts
  std::uint64_t expires_in = 0;  // seconds the code lives
  friend bool operator==(const DeviceCodeResponse&, const DeviceCodeResponse&) = default;
};

// The token endpoint's reply with a status in 200-299.
struct TokenResponse {
  std::string access_token;
  std::optional<std::string> refresh_token;  // read, then dropped: nothing renews tokens
  friend bool operator==(const TokenResponse&, const TokenResponse&) = default;
};

// The token endpoint's reply outside 200-299: an OAuth error answer, of which
// only the code counts ("authorization_pending", "slow_down", ...).
struct TokenErrorResponse {
  std::string error;
  friend bool operator==(const TokenErrorResponse&, const TokenErrorResponse&) = default;
};

struct XuiEntry {
  std::string uhs;  // the user hash
  friend bool operator==(const XuiEntry&, const XuiEntry&) = default;
};

struct XblClaims {
  std::vector<XuiEntry> xui;  // may be empty; the chain needs one entry
  friend bool operator==(const XblClaims&, const XblClaims&) = default;
};

// The reply of both the Xbox Live user authentication and the XSTS authorisation.
struct XblResponse {
  std::string token;         // key "Token"
  XblClaims display_claims;  // key "DisplayClaims"
  friend bool operator==(const XblResponse&, const XblResponse&) = default;
};

// The game services' login reply.
struct McAuthResponse {
  std::string access_token;
  friend bool operator==(const McAuthResponse&, const McAuthResponse&) = default;
};

// The game profile of the signed-in account.
struct McProfileResponse {
  std::string id;    // the player UUID as the game services write it
  std::string name;  // the player name
  friend bool operator==(const McProfileResponse&, const McProfileResponse&) = default;
};

// What the page gets from the start of a sign-in: every value copied unchanged.
struct DeviceCodeInfo {
  std::string device_code;
  std::string user_code;
  std::string verification_uri;
  std::uint64_t interval = 0;
  std::uint64_t expires_in = 0;
  friend bool operator==(const DeviceCodeInfo&, const DeviceCodeInfo&) = default;
};

// The keys of each reply ("struct Name" in type errors).
const json::Table<DeviceCodeResponse>& json_table(json::For<DeviceCodeResponse>);
const json::Table<TokenResponse>& json_table(json::For<TokenResponse>);
const json::Table<TokenErrorResponse>& json_table(json::For<TokenErrorResponse>);
const json::Table<XuiEntry>& json_table(json::For<XuiEntry>);
const json::Table<XblClaims>& json_table(json::For<XblClaims>);
const json::Table<XblResponse>& json_table(json::For<XblResponse>);
const json::Table<McAuthResponse>& json_table(json::For<McAuthResponse>);
const json::Table<McProfileResponse>& json_table(json::For<McProfileResponse>);

// One decoder per reply: the whole body in, the record or the reader's error out.
json::Result<DeviceCodeResponse> decode_device_code_response(std::string_view body);
json::Result<TokenResponse> decode_token_response(std::string_view body);
json::Result<TokenErrorResponse> decode_token_error_response(std::string_view body);
json::Result<XblResponse> decode_xbl_response(std::string_view body);
json::Result<McAuthResponse> decode_mc_auth_response(std::string_view body);
json::Result<McProfileResponse> decode_mc_profile_response(std::string_view body);

DeviceCodeInfo to_info(DeviceCodeResponse response);
// The five keys in order: device_code, user_code, verification_uri, interval, expires_in.
json::Value to_json(const DeviceCodeInfo& info);

}  // namespace velmora::auth
