/*
 * Ties each JSON object that shared modpacks read or write to its struct, through one table of
 * keys and member pointers per type. The JSON code picks a table by overload on the json::For tag,
 * so a release's assets and a hit's owner go through the tables of their own types. Each table is
 * a function-local static, built on the first call and shared afterwards. The release summary is
 * written and read back through the same table, which keeps both directions on the same keys.
 */
#include "modpacks/sharing/records.h"

namespace velmora::modpacks::sharing {

const json::Table<GitHubUser>& json_table(json::For<GitHubUser>) {
  static const json::Table<GitHubUser> table("GitHubUser", {json::field("login", &GitHubUser::login)});
  return table;
}

const json::Table<GitHubAsset>& json_table(json::For<GitHubAsset>) {
  using A = GitHubAsset;
  static const json::Table<A> table("GitHubAsset",
                                    {
                                        json::field("id", &A::id),
                                        json::field("name", &A::name),
                                        json::field("browser_download_url", &A::browser_download_url),
                                        json::field("size", &A::size),
                                    });
  return table;
}

const json::Table<GitHubRelease>& json_table(json::For<GitHubRelease>) {
  using R = GitHubRelease;
  // Only assets carries an otherwise() fallback here. tag_name and upload_url have none, so an
  // answer without either is refused as a whole.
  static const json::Table<R> table("GitHubRelease", {
                                                         json::field("tag_name", &R::tag_name),
                                                         json::field("upload_url", &R::upload_url),
                                                         json::field("body", &R::body),
                                                         json::field("assets", &R::assets).otherwise(),
                                                     });
  return table;
}

const json::Table<GitHubSearchOwner>& json_table(json::For<GitHubSearchOwner>) {
  using O = GitHubSearchOwner;
  static const json::Table<O> table("GitHubSearchOwner", {
                                                             json::field("login", &O::login),
                                                             json::field("avatar_url", &O::avatar_url),
                                                         });
  return table;
}

const json::Table<GitHubSearchRepoItem>& json_table(json::For<GitHubSearchRepoItem>) {
  using I = GitHubSearchRepoItem;
  static const json::Table<I> table("GitHubSearchRepoItem",
                                    {
                                        json::field("name", &I::name),
                                        json::field("full_name", &I::full_name),
                                        json::field("description", &I::description),
                                        json::field("stargazers_count", &I::stargazers_count),
                                        json::field("owner", &I::owner),
                                    });
  return table;
}

const json::Table<GitHubSearchResponse>& json_table(json::For<GitHubSearchResponse>) {
  // Reading is strict down through the list: one hit with a wrong type, or without its full_name,
  // refuses the whole page and not just that hit.
  static const json::Table<GitHubSearchResponse> table("GitHubSearchResponse",
                                                       {json::field("items", &GitHubSearchResponse::items)});
  return table;
}

const json::Table<ReleaseSummary>& json_table(json::For<ReleaseSummary>) {
  using S = ReleaseSummary;
  // These keys are what published releases already carry in their bodies. Unknown keys are
  // skipped, so after a rename an older body would still decode, but with that value absent.
  static const json::Table<S> table("ReleaseSummary", {
                                                          json::field("game_version", &S::game_version),
                                                          json::field("loader", &S::loader),
                                                          json::field("loader_version", &S::loader_version),
                                                          json::field("item_count", &S::item_count),
                                                      });
  return table;
}

std::string summary_text(const ReleaseSummary& summary) { return json::compact(json::write_as(summary)); }

ReleaseSummary read_summary(const GitHubRelease& release) {
  if (!release.body) return {};
  // A decode failure is dropped on purpose of the return type, which has no error: a body of plain
  // prose such as "Bug fixes" gives the same all-absent summary as no body, and the install then
  // falls back to its own defaults.
  auto summary = json::decode<ReleaseSummary>(*release.body);
  return summary ? *summary : ReleaseSummary{};
}

}  // namespace velmora::modpacks::sharing
