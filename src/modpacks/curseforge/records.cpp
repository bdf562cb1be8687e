/*
 * Ties the keys of CurseForge's JSON documents to the members of the record structs. Each
 * json_table overload is selected by its json::For tag and describes one struct; a struct that
 * contains others, such as the manifest, relies on their overloads as well. The tables are
 * function-local statics, built on the first call and shared by reference afterwards. A key
 * spelled differently from the document's is a missing key, so the spellings here are part of the
 * format. sha1_of is the one function that interprets what was read.
 */
#include "modpacks/curseforge/records.h"

#include <algorithm>

#include "platform/text/ascii.h"

namespace velmora::modpacks {

using json::field;

// Both keys are required: the member's default of false for `primary` does not stand in for a
// missing key.
const json::Table<CurseForgeModLoader>& json_table(json::For<CurseForgeModLoader>) {
  using T = CurseForgeModLoader;
  static const json::Table<T> table("CurseForgeModLoader",
                                    {field("id", &T::id), field("primary", &T::primary)});
  return table;
}

// "modLoaders" must be present but may be an empty list, so code that wants the primary loader has
// to cope with finding none.
const json::Table<CurseForgeMinecraft>& json_table(json::For<CurseForgeMinecraft>) {
  using T = CurseForgeMinecraft;
  static const json::Table<T> table("CurseForgeMinecraft",
                                    {field("version", &T::version), field("modLoaders", &T::mod_loaders)});
  return table;
}

// The keys end in a capital "ID" here, unlike the plain "id" in the API's replies.
const json::Table<CurseForgeFileRef>& json_table(json::For<CurseForgeFileRef>) {
  using T = CurseForgeFileRef;
  static const json::Table<T> table("CurseForgeFileRef",
                                    {field("projectID", &T::project_id), field("fileID", &T::file_id)});
  return table;
}

// Other keys of the manifest are skipped. "overrides" has no fallback, so a manifest that lacks it
// is refused as a whole instead of being read with an empty folder name.
const json::Table<CurseForgeManifest>& json_table(json::For<CurseForgeManifest>) {
  using T = CurseForgeManifest;
  static const json::Table<T> table("CurseForgeManifest", {
                                                              field("minecraft", &T::minecraft),
                                                              field("name", &T::name),
                                                              field("version", &T::version),
                                                              field("overrides", &T::overrides),
                                                              field("files", &T::files),
                                                          });
  return table;
}

const json::Table<CurseForgeModLogo>& json_table(json::For<CurseForgeModLogo>) {
  static const json::Table<CurseForgeModLogo> table("CurseForgeModLogo",
                                                    {field("url", &CurseForgeModLogo::url)});
  return table;
}

const json::Table<CurseForgeAuthorRaw>& json_table(json::For<CurseForgeAuthorRaw>) {
  static const json::Table<CurseForgeAuthorRaw> table("CurseForgeAuthorRaw",
                                                      {field("name", &CurseForgeAuthorRaw::name)});
  return table;
}

// `logo` is the one optional member, so a project without a logo still reads; a single hit lacking
// any other key fails the whole search reply.
const json::Table<CurseForgeSearchHit>& json_table(json::For<CurseForgeSearchHit>) {
  using T = CurseForgeSearchHit;
  static const json::Table<T> table("CurseForgeSearchHit", {
                                                               field("id", &T::id),
                                                               field("name", &T::name),
                                                               field("summary", &T::summary),
                                                               field("logo", &T::logo),
                                                               field("authors", &T::authors),
                                                               field("downloadCount", &T::download_count),
                                                           });
  return table;
}

const json::Table<CurseForgeSearchResponse>& json_table(json::For<CurseForgeSearchResponse>) {
  static const json::Table<CurseForgeSearchResponse> table("CurseForgeSearchResponse",
                                                           {field("data", &CurseForgeSearchResponse::data)});
  return table;
}

// `algo` is kept as a number, so an algorithm this code does not know still reads and is simply
// passed over by sha1_of.
const json::Table<CurseForgeFileHash>& json_table(json::For<CurseForgeFileHash>) {
  using T = CurseForgeFileHash;
  static const json::Table<T> table("CurseForgeFileHash",
                                    {field("value", &T::value), field("algo", &T::algo)});
  return table;
}

// An absent "hashes" reads as an empty list through otherwise(), and the address and length are
// optional members. Only the two names are therefore required, and users of the record must test
// the address before fetching.
const json::Table<CurseForgeFileData>& json_table(json::For<CurseForgeFileData>) {
  using T = CurseForgeFileData;
  static const json::Table<T> table("CurseForgeFileData", {
                                                              field("fileName", &T::file_name),
                                                              field("downloadUrl", &T::download_url),
                                                              field("displayName", &T::display_name),
                                                              field("hashes", &T::hashes).otherwise(),
                                                              field("fileLength", &T::file_length),
                                                          });
  return table;
}

// "data" is a list here and a single object in CurseForgeFileResponse below. The two replies share
// the key but cannot be read with each other's table.
const json::Table<CurseForgeFilesListResponse>& json_table(json::For<CurseForgeFilesListResponse>) {
  static const json::Table<CurseForgeFilesListResponse> table(
      "CurseForgeFilesListResponse", {field("data", &CurseForgeFilesListResponse::data)});
  return table;
}

const json::Table<CurseForgeFileResponse>& json_table(json::For<CurseForgeFileResponse>) {
  static const json::Table<CurseForgeFileResponse> table("CurseForgeFileResponse",
                                                         {field("data", &CurseForgeFileResponse::data)});
  return table;
}

// Much like a search hit but without authors and download count; if the reply carries those keys
// they are skipped.
const json::Table<CurseForgeModInfo>& json_table(json::For<CurseForgeModInfo>) {
  using T = CurseForgeModInfo;
  static const json::Table<T> table("CurseForgeModInfo", {
                                                             field("id", &T::id),
                                                             field("name", &T::name),
                                                             field("summary", &T::summary),
                                                             field("logo", &T::logo),
                                                         });
  return table;
}

// The entries carry their own ids, which lets a caller match them to the projects it asked for
// without counting on the order of the reply.
const json::Table<CurseForgeModsResponse>& json_table(json::For<CurseForgeModsResponse>) {
  static const json::Table<CurseForgeModsResponse> table("CurseForgeModsResponse",
                                                         {field("data", &CurseForgeModsResponse::data)});
  return table;
}

// Takes the first entry with algo 1 and lower-cases it, so that the letter case of the reply does
// not matter in a comparison. With entries (algo 2, "FF") and (algo 1, "AB12") the result is
// "ab12"; with an empty list there is none.
std::optional<std::string> sha1_of(const CurseForgeFileData& file) {
  auto hash = std::find_if(file.hashes.begin(), file.hashes.end(),
                           [](const CurseForgeFileHash& h) { return h.algo == 1; });
  if (hash == file.hashes.end()) return std::nullopt;
  return text::ascii_lower(hash->value);
}

}  // namespace velmora::modpacks
