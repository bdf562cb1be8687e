// The code-hosting service's three clients, and the checks that keep the
// user's token where it belongs.
//
//   authenticated  15 s to connect, 20 min a request; Authorization "Bearer
//                  {token}", Accept "application/vnd.github+json", User-Agent
//                  "velmora-launcher" on every request; one per publish
//   public API     15 s / 30 s; Accept and User-Agent on each request; no token
//   download       15 s / 20 min; User-Agent only; no token
//
// The token goes only to the API and uploads origins of `Services`: a request
// for any other origin is refused before it is sent, and never carries it.
// Names that enter an address path (owner, repository, tag) are checked or
// encoded first.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modpacks/sharing/error.h"
#include "modpacks/sharing/records.h"
#include "platform/http/client.h"
#include "platform/json/fields.h"
#include "platform/services/services.h"

namespace velmora::modpacks::sharing {

inline constexpr std::string_view github_accept = "application/vnd.github+json";
inline constexpr std::string_view github_user_agent = "velmora-launcher";

// `text` without leading and trailing Unicode white space.
std::string trim_unicode(std::string_view text);

// "scheme://host[:port]" in lower case, the origin a URL is sent to.
std::string origin_of(std::string_view url);

// A name the service gives an owner or a repository: letters, digits, "-",
// "_" and ".", not "." or "..".
bool is_repository_part(std::string_view part);
// "owner/name" with both parts as above.
bool is_repository_full_name(std::string_view full_name);

class GitHubClient {
 public:
  // Refuses a token whose header value would hold a control character other
  // than tab (Archive "jeton GitHub invalide"); the caller has refused a
  // blank one already.
  static Result<GitHubClient> authenticated(const services::Services& services, std::string_view token);
  static GitHubClient public_api(const services::Services& services);
  static GitHubClient download(const services::Services& services);

  // Sends with the client's headers (a request header of the same name
  // replaces one); client failures are Network.
  Result<http::Response> send(const http::Request& request);
  // Streams the body of a GET into `target` whatever the status, stopping
  // past `size` (the asset's announced size), and past http::max_file_bytes
  // whatever is announced; failures are Network or Disk.
  Result<void> download_to(const std::string& url, const std::filesystem::path& target,
                           std::optional<std::uint64_t> size);

 private:
  GitHubClient(const services::Services& services, std::chrono::seconds total,
               std::vector<http::Header> defaults, bool authenticated);

  std::vector<std::string> token_origins_;  // where an authenticated request may go
  bool authenticated_ = false;
  http::Client client_;
};

// Api with the response's status and its body as text, decoded in the charset
// its Content-Type names (UTF-8 when it names none or none known; what does
// not decode as U+FFFD).
VelmoraError api_error_from_response(const http::Response& response);

// The body of a 2xx answer read as `T`; an unreadable one is Network.
template <json::Tabled T>
Result<T> read_reply(const http::Response& response) {
  auto value = json::decode<T>(response.body);
  if (!value) return std::unexpected(VelmoraError::network(http::decode_error().text()));
  return *value;
}

// The latest release of "owner/name" through a public client: 404 (no such
// repository, or no release) is NotFound, another failure status Api.
Result<GitHubRelease> fetch_latest_release(const services::Services& services, std::string_view full_name);

// The first asset named exactly "modpack.zip", if any.
const GitHubAsset* modpack_asset(const GitHubRelease& release);

}  // namespace velmora::modpacks::sharing
