// The code-hosting service's answers that shared modpacks read, and the
// release summary a published release carries as its body. Each reads
// strictly: unknown keys skipped, a repeated key, a missing required key or a
// wrong type refuse the whole answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/fields.h"

namespace velmora::modpacks::sharing {

struct GitHubUser {
  std::string login;
};

struct GitHubAsset {
  std::uint64_t id = 0;
  std::string name;
  std::string browser_download_url;
  std::optional<std::uint64_t> size;  // in bytes, as the service announces it
};

struct GitHubRelease {
  std::string tag_name;
  std::string upload_url;  // an address template: cut at its first "{"
  std::optional<std::string> body;
  std::vector<GitHubAsset> assets;
};

struct GitHubSearchOwner {
  std::string login;
  std::optional<std::string> avatar_url;
};

struct GitHubSearchRepoItem {
  std::string name;
  std::string full_name;
  std::optional<std::string> description;
  std::uint64_t stargazers_count = 0;
  GitHubSearchOwner owner;
};

struct GitHubSearchResponse {
  std::vector<GitHubSearchRepoItem> items;
};

// What a release says of its modpack; every field may be absent.
struct ReleaseSummary {
  std::optional<std::string> game_version;
  std::optional<std::string> loader;
  std::optional<std::string> loader_version;
  std::optional<std::uint64_t> item_count;
  friend bool operator==(const ReleaseSummary&, const ReleaseSummary&) = default;
};

const json::Table<GitHubUser>& json_table(json::For<GitHubUser>);
const json::Table<GitHubAsset>& json_table(json::For<GitHubAsset>);
const json::Table<GitHubRelease>& json_table(json::For<GitHubRelease>);
const json::Table<GitHubSearchOwner>& json_table(json::For<GitHubSearchOwner>);
const json::Table<GitHubSearchRepoItem>& json_table(json::For<GitHubSearchRepoItem>);
const json::Table<GitHubSearchResponse>& json_table(json::For<GitHubSearchResponse>);
const json::Table<ReleaseSummary>& json_table(json::For<ReleaseSummary>);

// One compact line, every key written, null for an absent value.
std::string summary_text(const ReleaseSummary& summary);
// The summary a release's body holds; no body, or a body that is not exactly
// one summary object, gives an all-absent summary.
ReleaseSummary read_summary(const GitHubRelease& release);

}  // namespace velmora::modpacks::sharing
