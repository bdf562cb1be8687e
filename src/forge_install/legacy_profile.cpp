/*
 * Maps the older installer's profile JSON onto its structs and decides which libraries the client
 * wants. Each json_table overload describes one struct, and decoding a LegacyInstallProfile
 * reaches the others through the types of its fields. Only the shape of the JSON is settled here;
 * coordinates and installer entries are judged later, by install_legacy.
 */
#include "forge_install/legacy_profile.h"

namespace velmora::forge_install {

// The json::For parameter only selects the overload. The table is a function-local static, built
// on the first call and shared afterwards, so the returned reference stays valid.
const json::Table<LegacyInstallSection>& json_table(json::For<LegacyInstallSection>) {
  using S = LegacyInstallSection;
  static const json::Table<S> table("LegacyInstallSection", {
                                                                json::field("minecraft", &S::minecraft),
                                                                json::field("filePath", &S::file_path),
                                                                json::field("path", &S::path),
                                                            });
  return table;
}

const json::Table<LegacyExtractRules>& json_table(json::For<LegacyExtractRules>) {
  static const json::Table<LegacyExtractRules> table(
      "LegacyExtractRules", {json::field("exclude", &LegacyExtractRules::exclude).otherwise()});
  return table;
}

const json::Table<LegacyLibrary>& json_table(json::For<LegacyLibrary>) {
  using L = LegacyLibrary;
  // The members other than "name" are optionals, so a missing key leaves them without a value.
  static const json::Table<L> table("LegacyLibrary", {
                                                         json::field("name", &L::name),
                                                         json::field("url", &L::url),
                                                         json::field("rules", &L::rules),
                                                         json::field("clientreq", &L::clientreq),
                                                         json::field("natives", &L::natives),
                                                         json::field("extract", &L::extract),
                                                         json::field("checksums", &L::checksums),
                                                     });
  return table;
}

const json::Table<LegacyVersionInfo>& json_table(json::For<LegacyVersionInfo>) {
  using V = LegacyVersionInfo;
  // A profile without "id" is refused, while missing libraries or arguments give an empty list and
  // an empty text.
  static const json::Table<V> table(
      "LegacyVersionInfo", {
                               json::field("id", &V::id),
                               json::field("libraries", &V::libraries).otherwise(),
                               json::field("minecraftArguments", &V::minecraft_arguments).otherwise(),
                           });
  return table;
}

const json::Table<LegacyInstallProfile>& json_table(json::For<LegacyInstallProfile>) {
  using P = LegacyInstallProfile;
  static const json::Table<P> table("LegacyInstallProfile", {
                                                                json::field("install", &P::install),
                                                                json::field("versionInfo", &P::version_info),
                                                            });
  return table;
}

// An absent "clientreq" counts as true. When it is false the rules are not looked at.
bool LegacyLibrary::for_client() const { return clientreq.value_or(true) && versions::rules_allow(rules); }

json::Result<LegacyInstallProfile> parse_legacy_install_profile(std::string_view text) {
  return json::decode<LegacyInstallProfile>(text);
}

}  // namespace velmora::forge_install
