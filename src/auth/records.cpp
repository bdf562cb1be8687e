#include "auth/records.h"

#include <utility>

namespace velmora::auth {

using json::field;
using json::Table;

const Table<DeviceCodeResponse>& json_table(json::For<DeviceCodeResponse>) {
  using R = DeviceCodeResponse;
  static const Table<R> table("DeviceCodeResponse", {
                                                        field("device_code", &R::device_code),
                                                        field("user_code", &R::user_code),
                                                        field("verification_uri", &R::verification_uri),
                                                        field("interval", &R::interval),
                                                        field("expires_in", &R::expires_in),
                                                    });
  return table;
}

const Table<TokenResponse>& json_table(json::For<TokenResponse>) {
  static const Table<TokenResponse> table("TokenResponse",
                                          {
                                              field("access_token", &TokenResponse::access_token),
                                              field("refresh_token", &TokenResponse::refresh_token),
                                          });
  return table;
}

const Table<TokenErrorResponse>& json_table(json::For<TokenErrorResponse>) {
  static const Table<TokenErrorResponse> table("TokenErrorResponse",
                                               {field("error", &TokenErrorResponse::error)});
  return table;
}

const Table<XuiEntry>& json_table(json::For<XuiEntry>) {
  static const Table<XuiEntry> table("XuiEntry", {field("uhs", &XuiEntry::uhs)});
  return table;
}

const Table<XblClaims>& json_table(json::For<XblClaims>) {
  static const Table<XblClaims> table("XblClaims", {field("xui", &XblClaims::xui)});
  return table;
}

const Table<XblResponse>& json_table(json::For<XblResponse>) {
  static const Table<XblResponse> table("XblResponse",
                                        {
                                            field("Token", &XblResponse::token),
                                            field("DisplayClaims", &XblResponse::display_claims),
                                        });
  return table;
}

const Table<McAuthResponse>& json_table(json::For<McAuthResponse>) {
  static const Table<McAuthResponse> table("McAuthResponse",
                                           {field("access_token", &McAuthResponse::access_token)});
  return table;
}

const Table<McProfileResponse>& json_table(json::For<McProfileResponse>) {
  static const Table<McProfileResponse> table("McProfileResponse",
                                              {
                                                  field("id", &McProfileResponse::id),
                                                  field("name", &McProfileResponse::name),
                                              });
  return table;
}

json::Result<DeviceCodeResponse> decode_device_code_response(std::string_view body) {
  return json::decode<DeviceCodeResponse>(body);
}
json::Result<TokenResponse> decode_token_response(std::string_view body) {
  return json::decode<TokenResponse>(body);
}
json::Result<TokenErrorResponse> decode_token_error_response(std::string_view body) {
  return json::decode<TokenErrorResponse>(body);
}
json::Result<XblResponse> decode_xbl_response(std::string_view body) {
  return json::decode<XblResponse>(body);
}
json::Result<McAuthResponse> decode_mc_auth_response(std::string_view body) {
  return json::decode<McAuthResponse>(body);
}
json::Result<McProfileResponse> decode_mc_profile_response(std::string_view body) {
  return json::decode<McProfileResponse>(body);
}

DeviceCodeInfo to_info(DeviceCodeResponse response) {
  return DeviceCodeInfo{std::move(response.device_code), std::move(response.user_code),
                        std::move(response.verification_uri), response.interval, response.expires_in};
}

json::Value to_json(const DeviceCodeInfo& info) {
  // The page gets the reply's own keys.
  return json::write_as(DeviceCodeResponse{info.device_code, info.user_code, info.verification_uri,
                                           info.interval, info.expires_in});
}

}  // namespace velmora::auth
