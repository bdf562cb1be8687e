// The "install_profile.json" of an older Forge installer (no "processors"
// key):
//
//   {"install": {"minecraft": "1.7.10", "filePath": "forge-...-universal.jar", "path": "g:a:v"},
//    "versionInfo": {"id": "...", "minecraftArguments": "...",     default ""
//                    "libraries": [LegacyLibrary...]}}               default []
//
// A LegacyLibrary has "name" (required) and may have "url", "rules",
// "clientreq" (a JSON boolean), "natives" (os name -> classifier; a repeated
// key keeps its last value), "extract" ({"exclude": [prefix...]}, default
// []) and "checksums" (the SHA-1 texts its jar may have). Those optional keys
// may be null (none); a null "libraries",
// "minecraftArguments" or "exclude" is a type error. Unknown keys are skipped.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/fields.h"
#include "versions/rules.h"

namespace velmora::forge_install {

struct LegacyInstallSection {
  std::string minecraft;
  std::string file_path;  // installer entry of the universal jar
  std::string path;       // Maven coordinate of the universal jar
};

struct LegacyExtractRules {
  std::vector<std::string> exclude;  // entry-name prefixes not extracted
};

struct LegacyLibrary {
  std::string name;
  std::optional<std::string> url;
  std::optional<std::vector<versions::Rule>> rules;
  std::optional<bool> clientreq;
  std::optional<std::map<std::string, std::string>> natives;
  std::optional<LegacyExtractRules> extract;
  std::optional<std::vector<std::string>> checksums = {};  // SHA-1 hex, any one of them

  // Wanted by the client: "clientreq" is not false and the rules allow it on
  // the host.
  bool for_client() const;
};

struct LegacyVersionInfo {
  std::string id;
  std::vector<LegacyLibrary> libraries;
  std::string minecraft_arguments;
};

struct LegacyInstallProfile {
  LegacyInstallSection install;
  LegacyVersionInfo version_info;
};

const json::Table<LegacyInstallSection>& json_table(json::For<LegacyInstallSection>);
const json::Table<LegacyExtractRules>& json_table(json::For<LegacyExtractRules>);
const json::Table<LegacyLibrary>& json_table(json::For<LegacyLibrary>);
const json::Table<LegacyVersionInfo>& json_table(json::For<LegacyVersionInfo>);
const json::Table<LegacyInstallProfile>& json_table(json::For<LegacyInstallProfile>);

json::Result<LegacyInstallProfile> parse_legacy_install_profile(std::string_view text);

}  // namespace velmora::forge_install
