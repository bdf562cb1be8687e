#include "auth/records.h"

#include <utility>

namespace velmora::auth {

namespace {

const json::Record<DeviceCodeResponse>& device_code_record() {
  static const auto record = json::Record<DeviceCodeResponse>("DeviceCodeResponse")
                                 .text("device_code", &DeviceCodeResponse::device_code)
                                 .text("user_code", &DeviceCodeResponse::user_code)
                                 .text("verification_uri", &DeviceCodeResponse::verification_uri)
                                 .u64("interval", &DeviceCodeResponse::interval)
                                 .u64("expires_in", &DeviceCodeResponse::expires_in);
  return record;
}

const json::Record<TokenResponse>& token_record() {
  static const auto record = json::Record<TokenResponse>("TokenResponse")
                                 .text("access_token", &TokenResponse::access_token)
                                 .optional_text("refresh_token", &TokenResponse::refresh_token);
  return record;
}

const json::Record<TokenErrorResponse>& token_error_record() {
  static const auto record =
      json::Record<TokenErrorResponse>("TokenErrorResponse").text("error", &TokenErrorResponse::error);
  return record;
}

const json::Record<XuiEntry>& xui_entry_record() {
  static const auto record = json::Record<XuiEntry>("XuiEntry").text("uhs", &XuiEntry::uhs);
  return record;
}

json::Result<XuiEntry> read_xui_entry(const json::Node& node) { return xui_entry_record().read(node); }

const json::Record<XblClaims>& xbl_claims_record() {
  static const auto record = json::Record<XblClaims>("XblClaims").required(
      "xui", [](const json::Node& node, XblClaims& claims) {
        return json::Record<XblClaims>::assign(json::read_list<XuiEntry>(node, read_xui_entry), claims.xui);
      });
  return record;
}

const json::Record<XblResponse>& xbl_record() {
  static const auto record =
      json::Record<XblResponse>("XblResponse")
          .text("Token", &XblResponse::token)
          .required("DisplayClaims", [](const json::Node& node, XblResponse& response) {
            return json::Record<XblResponse>::assign(xbl_claims_record().read(node), response.display_claims);
          });
  return record;
}

const json::Record<McAuthResponse>& mc_auth_record() {
  static const auto record =
      json::Record<McAuthResponse>("McAuthResponse").text("access_token", &McAuthResponse::access_token);
  return record;
}

const json::Record<McProfileResponse>& mc_profile_record() {
  static const auto record = json::Record<McProfileResponse>("McProfileResponse")
                                 .text("id", &McProfileResponse::id)
                                 .text("name", &McProfileResponse::name);
  return record;
}

template <class T>
json::Result<T> decode_with(std::string_view body, const json::Record<T>& record) {
  return json::decode<T>(body, [&record](const json::Node& node) { return record.read(node); });
}

}  // namespace

json::Result<DeviceCodeResponse> decode_device_code_response(std::string_view body) {
  return decode_with(body, device_code_record());
}
json::Result<TokenResponse> decode_token_response(std::string_view body) { return decode_with(body, token_record()); }
json::Result<TokenErrorResponse> decode_token_error_response(std::string_view body) {
  return decode_with(body, token_error_record());
}
json::Result<XblResponse> decode_xbl_response(std::string_view body) { return decode_with(body, xbl_record()); }
json::Result<McAuthResponse> decode_mc_auth_response(std::string_view body) {
  return decode_with(body, mc_auth_record());
}
json::Result<McProfileResponse> decode_mc_profile_response(std::string_view body) {
  return decode_with(body, mc_profile_record());
}

DeviceCodeInfo to_info(DeviceCodeResponse response) {
  return DeviceCodeInfo{std::move(response.device_code), std::move(response.user_code),
                        std::move(response.verification_uri), response.interval, response.expires_in};
}

json::Value to_json(const DeviceCodeInfo& info) {
  json::Value out = json::Value::object();
  out["device_code"] = info.device_code;
  out["user_code"] = info.user_code;
  out["verification_uri"] = info.verification_uri;
  out["interval"] = info.interval;
  out["expires_in"] = info.expires_in;
  return out;
}

}  // namespace velmora::auth
