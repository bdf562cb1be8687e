// Records of the game's metadata documents: the version manifest, one
// version's document and an asset index. Only the keys the launcher uses are
// kept; every other key is skipped. Readers give the strict JSON layer's
// messages ("missing field `url` at line 1 column 80", ...).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/fields.h"
#include "versions/rules.h"

namespace velmora::versions {

// One element of the manifest's "versions".
struct ManifestVersionRaw {
  std::string id;
  std::string type;
  std::string url;
  std::string release_time;  // "releaseTime"
};

struct ManifestResponse {
  std::vector<ManifestVersionRaw> versions;
};

// One downloadable file: the client jar, a library jar, a natives jar.
struct ArtifactInfo {
  std::string url;
  std::string sha1;                   // hexadecimal, as the document writes it
  std::optional<std::uint64_t> size;  // a body longer than this is refused
};

struct JavaVersionRef {
  std::uint32_t major_version = 0;  // "majorVersion"
};

struct AssetIndexRef {
  std::string id;
  std::string url;
};

struct DownloadsSection {
  ArtifactInfo client;
};

struct ExtractRules {
  std::optional<std::vector<std::string>> exclude;  // name prefixes left out
};

struct LibraryDownloads {
  std::optional<ArtifactInfo> artifact;
  std::optional<std::map<std::string, ArtifactInfo>> classifiers;
};

struct LibraryEntry {
  std::string name;  // Maven coordinate
  std::optional<LibraryDownloads> downloads;
  std::optional<std::vector<Rule>> rules;                     // none differs from an empty list
  std::optional<std::map<std::string, std::string>> natives;  // os name -> classifier
  std::optional<ExtractRules> extract;
};

// The logging configuration file a game of 1.7 to 1.16 (and later) names.
struct LoggingFile {
  std::string id;  // its file name under assets/log_configs
  std::string sha1;
  std::uint64_t size = 0;
  std::string url;
};

// "logging.client": the JVM argument, holding "${path}", and its file.
struct LoggingConfig {
  std::string argument;
  LoggingFile file;
};

struct LoggingSection {
  std::optional<LoggingConfig> client;
};

struct VersionDetailRaw {
  std::string main_class;     // "mainClass"
  AssetIndexRef asset_index;  // "assetIndex"
  DownloadsSection downloads;
  std::vector<LibraryEntry> libraries;
  std::optional<JavaVersionRef> java_version;  // "javaVersion"
  std::optional<LoggingSection> logging;
  std::optional<std::string> minecraft_arguments;  // "minecraftArguments": the game options before 1.13
};

struct AssetObject {
  std::string hash;
  std::optional<std::uint64_t> size;
};

struct AssetIndexFile {
  std::map<std::string, AssetObject> objects;  // a repeated name keeps its last value
  // Indexes of games before 1.7.3, which read their assets by name, not by
  // digest: "virtual" (1.6 to 1.7.2) and "map_to_resources" (older ones,
  // which also read the game folder's "resources"). Absent: false.
  bool is_virtual = false;
  bool map_to_resources = false;
};

// The keys of each record ("struct Name" in type errors), for documents that
// embed them (loader profiles) as well as the readers below.
const json::Table<ManifestVersionRaw>& json_table(json::For<ManifestVersionRaw>);
const json::Table<ManifestResponse>& json_table(json::For<ManifestResponse>);
const json::Table<ArtifactInfo>& json_table(json::For<ArtifactInfo>);
const json::Table<JavaVersionRef>& json_table(json::For<JavaVersionRef>);
const json::Table<AssetIndexRef>& json_table(json::For<AssetIndexRef>);
const json::Table<DownloadsSection>& json_table(json::For<DownloadsSection>);
const json::Table<ExtractRules>& json_table(json::For<ExtractRules>);
const json::Table<LibraryDownloads>& json_table(json::For<LibraryDownloads>);
const json::Table<LibraryEntry>& json_table(json::For<LibraryEntry>);
const json::Table<LoggingFile>& json_table(json::For<LoggingFile>);
const json::Table<LoggingConfig>& json_table(json::For<LoggingConfig>);
const json::Table<LoggingSection>& json_table(json::For<LoggingSection>);
const json::Table<VersionDetailRaw>& json_table(json::For<VersionDetailRaw>);
const json::Table<AssetObject>& json_table(json::For<AssetObject>);
const json::Table<AssetIndexFile>& json_table(json::For<AssetIndexFile>);

// Whole documents: one JSON value, only white space around it.
json::Result<ManifestResponse> read_manifest(std::string_view document);
json::Result<VersionDetailRaw> read_version_document(std::string_view document);
json::Result<AssetIndexFile> read_asset_index(std::string_view document);

// Node readers, for documents that embed these records (loader profiles).
json::Result<LibraryEntry> read_library_entry(const json::Node& node);
json::Result<ArtifactInfo> read_artifact(const json::Node& node);

}  // namespace velmora::versions
