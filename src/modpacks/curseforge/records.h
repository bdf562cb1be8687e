// The CurseForge documents as read: a modpack archive's "manifest.json" and
// the API's replies (search, a project's files, one file, mods by ids).
//
// Read strictly and only read: unknown keys are skipped; a missing required
// key, a repeated key or a value of the wrong kind (a negative or fractional
// id or count, a null where a value is required) fails the whole document.
// Ids are unsigned 64-bit integers throughout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/fields.h"

namespace velmora::modpacks {

// "manifest.json" of a CurseForge modpack archive.
struct CurseForgeModLoader {
  std::string id;  // loader and version joined by "-", e.g. "forge-47.2.0"
  bool primary = false;
};

struct CurseForgeMinecraft {
  std::string version;
  std::vector<CurseForgeModLoader> mod_loaders;
};

struct CurseForgeFileRef {
  std::uint64_t project_id = 0;
  std::uint64_t file_id = 0;
};

struct CurseForgeManifest {
  CurseForgeMinecraft minecraft;
  std::string name;
  std::string version;
  std::string overrides;  // folder inside the archive copied into the modpack
  std::vector<CurseForgeFileRef> files;
};

// API replies.
struct CurseForgeModLogo {
  std::string url;
};

struct CurseForgeAuthorRaw {
  std::string name;
};

struct CurseForgeSearchHit {
  std::uint64_t id = 0;
  std::string name;
  std::string summary;
  std::optional<CurseForgeModLogo> logo;
  std::vector<CurseForgeAuthorRaw> authors;
  std::uint64_t download_count = 0;
};

struct CurseForgeSearchResponse {
  std::vector<CurseForgeSearchHit> data;
};

// One digest of a file; algo 1 is SHA-1.
struct CurseForgeFileHash {
  std::string value;
  std::uint32_t algo = 0;
};

struct CurseForgeFileData {
  std::string file_name;
  std::optional<std::string> download_url;  // none: the author refuses other programs' downloads
  std::string display_name;
  std::vector<CurseForgeFileHash> hashes;    // absent reads as none
  std::optional<std::uint64_t> file_length;  // in bytes, as the API announces it
};

struct CurseForgeFilesListResponse {
  std::vector<CurseForgeFileData> data;
};

struct CurseForgeFileResponse {
  CurseForgeFileData data;
};

struct CurseForgeModInfo {
  std::uint64_t id = 0;
  std::string name;
  std::string summary;
  std::optional<CurseForgeModLogo> logo;
};

struct CurseForgeModsResponse {
  std::vector<CurseForgeModInfo> data;
};

const json::Table<CurseForgeModLoader>& json_table(json::For<CurseForgeModLoader>);
const json::Table<CurseForgeMinecraft>& json_table(json::For<CurseForgeMinecraft>);
const json::Table<CurseForgeFileRef>& json_table(json::For<CurseForgeFileRef>);
const json::Table<CurseForgeManifest>& json_table(json::For<CurseForgeManifest>);
const json::Table<CurseForgeModLogo>& json_table(json::For<CurseForgeModLogo>);
const json::Table<CurseForgeAuthorRaw>& json_table(json::For<CurseForgeAuthorRaw>);
const json::Table<CurseForgeSearchHit>& json_table(json::For<CurseForgeSearchHit>);
const json::Table<CurseForgeSearchResponse>& json_table(json::For<CurseForgeSearchResponse>);
const json::Table<CurseForgeFileHash>& json_table(json::For<CurseForgeFileHash>);
const json::Table<CurseForgeFileData>& json_table(json::For<CurseForgeFileData>);
const json::Table<CurseForgeFilesListResponse>& json_table(json::For<CurseForgeFilesListResponse>);
const json::Table<CurseForgeFileResponse>& json_table(json::For<CurseForgeFileResponse>);
const json::Table<CurseForgeModInfo>& json_table(json::For<CurseForgeModInfo>);
const json::Table<CurseForgeModsResponse>& json_table(json::For<CurseForgeModsResponse>);

// The file's SHA-1 (lower-case hex) when the reply gives one.
std::optional<std::string> sha1_of(const CurseForgeFileData& file);

}  // namespace velmora::modpacks
