/*
 * Talks to GitHub for modpack sharing: builds clients, sends requests and finds a repository's
 * latest release. Three factories set the headers and time limits, and only the authenticated one
 * attaches a token; send then holds that client to the API and upload origins taken from the
 * services. fetch_latest_release checks the repository name, sends through a tokenless client and
 * maps the status to an error or a decoded release, in which modpack_asset looks for the archive.
 */
#include "modpacks/sharing/client.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/http/charset.h"
#include "platform/http/file_stream.h"
#include "platform/http/url.h"
#include "platform/text/ascii.h"
#include "platform/text/utf8.h"

namespace velmora::modpacks::sharing {

namespace {

// These are the code points with Unicode's White_Space property. The zero-width space U+200B does
// not have it, so it is not trimmed.
bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

// One forward pass, as UTF-8 is awkward to walk backwards: `begin` is fixed at the first visible
// character and `end` moves past each later one. For "  ab c " they finish at 2 and 6, giving "ab
// c" with its inner space kept. Text of white space alone gives an empty string.
std::string trim_unicode(std::string_view text) {
  std::size_t begin = 0, end = 0, index = 0;
  bool seen = false;
  while (index < text.size()) {
    const std::size_t at = index;
    const std::uint32_t c = text::next_code_point(text, index);
    if (is_white_space(c)) continue;
    if (!seen) begin = at;
    seen = true;
    end = index;
  }
  return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::string origin_of(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::size_t authority_end = url.find_first_of("/?#", scheme_end + 3);
  if (authority_end == std::string_view::npos) authority_end = url.size();
  std::string_view authority = url.substr(scheme_end + 3, authority_end - scheme_end - 3);
  // User information goes up to the last "@", since what follows that one is the host; stopping at
  // an earlier "@" would leave part of it in the origin.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string out(url.substr(0, scheme_end + 3));
  out.append(authority);
  return text::ascii_lower(out);
}

// The allowed characters leave out "/", "?", "#" and "%", and the names "." and ".." are refused,
// so a part put into a URL stays a single path segment.
bool is_repository_part(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  return std::ranges::all_of(part, [](unsigned char c) {
    return text::is_ascii_alnum(static_cast<char>(c)) || c == '-' || c == '_' || c == '.';
  });
}

// Splitting at the first "/" is enough to demand exactly two parts: "a/b/c" leaves "b/c", which
// fails on its slash, and "a/" leaves an empty part.
bool is_repository_full_name(std::string_view full_name) {
  const std::size_t slash = full_name.find('/');
  if (slash == std::string_view::npos) return false;
  return is_repository_part(full_name.substr(0, slash)) && is_repository_part(full_name.substr(slash + 1));
}

GitHubClient::GitHubClient(const services::Services& services, std::chrono::seconds total,
                           std::vector<http::Header> defaults, bool authenticated)
    : token_origins_{origin_of(services.github_api), origin_of(services.github_uploads)},
      authenticated_(authenticated),
      client_(http::ClientOptions{
          http::Limits{.connect_timeout = std::chrono::seconds(15), .total_timeout = total},
          std::move(defaults)}) {}

Result<GitHubClient> GitHubClient::authenticated(const services::Services& services, std::string_view token) {
  const std::string value = "Bearer " + trim_unicode(token);
  // Control characters other than tab are refused, as a line break would end the header early. The
  // unsigned type matters: byte 0xC3 is 195 here, but would be -61 in a signed char and be refused
  // as below 32.
  for (unsigned char c : value) {
    if ((c < 32 && c != '\t') || c == 127)
      return std::unexpected(VelmoraError::archive("jeton GitHub invalide"));
  }
  return GitHubClient(services, std::chrono::seconds(1200),
                      {{"Authorization", value},
                       {"Accept", std::string(github_accept)},
                       {"User-Agent", std::string(github_user_agent)}},
                      true);
}

GitHubClient GitHubClient::public_api(const services::Services& services) {
  return GitHubClient(
      services, std::chrono::seconds(30),
      {{"Accept", std::string(github_accept)}, {"User-Agent", std::string(github_user_agent)}}, false);
}

// Sends neither a token nor an Accept header, and allows 1200 seconds in total against the 30 of
// public_api.
GitHubClient GitHubClient::download(const services::Services& services) {
  return GitHubClient(services, std::chrono::seconds(1200), {{"User-Agent", std::string(github_user_agent)}},
                      false);
}

// The origin test comes before any traffic, so a refused address never sees the token. An answer
// with an error status still counts as success here: only a failed exchange is the network error,
// and callers check the status themselves.
Result<http::Response> GitHubClient::send(const http::Request& request) {
  if (authenticated_ && std::ranges::find(token_origins_, origin_of(request.url)) == token_origins_.end())
    return std::unexpected(VelmoraError::archive("adresse hors de l'API GitHub refusée"));
  // The token rides as a client default, which the redirect rule does not see:
  // mark the request so that no redirect takes it to another origin.
  http::Request sent = request;
  sent.secret = authenticated_;
  auto response = client_.send(sent);
  if (!response) return std::unexpected(VelmoraError::network(response.error().text()));
  return std::move(*response);
}

Result<void> GitHubClient::download_to(const std::string& url, const std::filesystem::path& target,
                                       std::optional<std::uint64_t> size) {
  auto streamed = http::stream_to_file(client_, {"GET", url, {}, {}}, {target, size});
  if (!streamed) return std::unexpected(streamed.error().as<VelmoraError>());
  return {};
}

VelmoraError api_error_from_response(const http::Response& response) {
  // In the charset the answer names (UTF-8 when none or an unknown one), as the user is shown it.
  return VelmoraError::api(static_cast<std::uint16_t>(response.status), http::body_text(response));
}

// A malformed name gives the same not_found as a 404, without a request being made. The check has
// to precede building the URL, which takes the name in unescaped.
Result<GitHubRelease> fetch_latest_release(const services::Services& services, std::string_view full_name) {
  if (!is_repository_full_name(full_name)) return std::unexpected(VelmoraError::not_found());
  GitHubClient client = GitHubClient::public_api(services);
  auto response = client.send(
      {"GET", services.github_api + "/repos/" + std::string(full_name) + "/releases/latest", {}, {}});
  if (!response) return std::unexpected(response.error());
  // Tested before ok(), which would otherwise turn it into the general API error.
  if (response->status == 404) return std::unexpected(VelmoraError::not_found());
  if (!response->ok()) return std::unexpected(api_error_from_response(*response));
  return read_reply<GitHubRelease>(*response);
}

// The pointer leads into `release.assets`: it is valid only while that release lives and its list
// is unchanged, so do not pass a temporary. The name must match exactly, the first match wins, and
// nullptr means there is none.
const GitHubAsset* modpack_asset(const GitHubRelease& release) {
  auto found = std::ranges::find(release.assets, std::string("modpack.zip"), &GitHubAsset::name);
  return found == release.assets.end() ? nullptr : &*found;
}

}  // namespace velmora::modpacks::sharing
