/*
 * Ties each metadata record to its JSON keys and reads whole documents or single nodes through
 * those ties. The json::For tag selects the json_table() overload for a record type, and each
 * overload builds its table once, on first use, and returns a reference that stays valid until the
 * program ends. Records nest through their member types, so reading a version document also draws
 * on the tables of its libraries, downloads and rules. A new key needs both a member in the record
 * and a field() line here.
 */
#include "versions/version_document.h"

namespace velmora::versions {

using json::field;
using json::Table;

const Table<ManifestVersionRaw>& json_table(json::For<ManifestVersionRaw>) {
  using R = ManifestVersionRaw;
  // None of these members is optional or has a fallback, so an element that lacks one of the keys
  // is an error, not a partly filled record.
  static const Table<R> table("ManifestVersionRaw", {
                                                        field("id", &R::id),
                                                        field("type", &R::type),
                                                        field("url", &R::url),
                                                        field("releaseTime", &R::release_time),
                                                    });
  return table;
}

const Table<ManifestResponse>& json_table(json::For<ManifestResponse>) {
  // The manifest's other top-level keys, such as "latest", have no member and are passed over.
  static const Table<ManifestResponse> table("ManifestResponse",
                                             {field("versions", &ManifestResponse::versions)});
  return table;
}

const Table<ArtifactInfo>& json_table(json::For<ArtifactInfo>) {
  // One table serves the client jar, library jars and the classifiers' jars, so a change here
  // reaches all three. Only `size` may be absent.
  static const Table<ArtifactInfo> table(
      "ArtifactInfo", {field("url", &ArtifactInfo::url), field("sha1", &ArtifactInfo::sha1),
                       field("size", &ArtifactInfo::size)});
  return table;
}

const Table<JavaVersionRef>& json_table(json::For<JavaVersionRef>) {
  // What may be absent is the whole "javaVersion" object, in VersionDetailRaw. Once the object is
  // there its key is required, and the member's 0 is only its value before reading.
  static const Table<JavaVersionRef> table("JavaVersionRef",
                                           {field("majorVersion", &JavaVersionRef::major_version)});
  return table;
}

const Table<AssetIndexRef>& json_table(json::For<AssetIndexRef>) {
  static const Table<AssetIndexRef> table(
      "AssetIndexRef", {field("id", &AssetIndexRef::id), field("url", &AssetIndexRef::url)});
  return table;
}

const Table<DownloadsSection>& json_table(json::For<DownloadsSection>) {
  // Only the client jar is kept; a "server" entry beside it is skipped.
  static const Table<DownloadsSection> table("DownloadsSection",
                                             {field("client", &DownloadsSection::client)});
  return table;
}

const Table<ExtractRules>& json_table(json::For<ExtractRules>) {
  // Both "extract" and its "exclude" may be absent, so a caller has two levels to test before it
  // has a list for is_extracted_native().
  static const Table<ExtractRules> table("ExtractRules", {field("exclude", &ExtractRules::exclude)});
  return table;
}

const Table<LibraryDownloads>& json_table(json::For<LibraryDownloads>) {
  // The classifiers are keyed by their final text, such as "natives-windows-64", which is the form
  // natives_classifier() returns once "${arch}" is replaced.
  static const Table<LibraryDownloads> table("LibraryDownloads",
                                             {
                                                 field("artifact", &LibraryDownloads::artifact),
                                                 field("classifiers", &LibraryDownloads::classifiers),
                                             });
  return table;
}

const Table<LibraryEntry>& json_table(json::For<LibraryEntry>) {
  // `rules` must stay optional: rules_allow() allows an absent list but refuses an empty one, so
  // reading absence as an empty vector would drop every library without rules.
  static const Table<LibraryEntry> table("LibraryEntry", {
                                                             field("name", &LibraryEntry::name),
                                                             field("downloads", &LibraryEntry::downloads),
                                                             field("rules", &LibraryEntry::rules),
                                                             field("natives", &LibraryEntry::natives),
                                                             field("extract", &LibraryEntry::extract),
                                                         });
  return table;
}

const Table<VersionDetailRaw>& json_table(json::For<VersionDetailRaw>) {
  using R = VersionDetailRaw;
  // The last three members are optional because not every game version writes those keys; making
  // one of them plain would refuse the documents without it. The other four are required.
  static const Table<R> table("VersionDetailRaw", {
                                                      field("mainClass", &R::main_class),
                                                      field("assetIndex", &R::asset_index),
                                                      field("downloads", &R::downloads),
                                                      field("libraries", &R::libraries),
                                                      field("javaVersion", &R::java_version),
                                                      field("logging", &R::logging),
                                                      field("minecraftArguments", &R::minecraft_arguments),
                                                  });
  return table;
}

const Table<LoggingFile>& json_table(json::For<LoggingFile>) {
  // Unlike in ArtifactInfo, `size` is a plain number here, so the key must be present.
  static const Table<LoggingFile> table("LoggingFile", {
                                                           field("id", &LoggingFile::id),
                                                           field("sha1", &LoggingFile::sha1),
                                                           field("size", &LoggingFile::size),
                                                           field("url", &LoggingFile::url),
                                                       });
  return table;
}

const Table<LoggingConfig>& json_table(json::For<LoggingConfig>) {
  // `argument` is kept as written, with "${path}" still in it; whoever builds the command line has
  // to replace it.
  static const Table<LoggingConfig> table(
      "LoggingConfig", {field("argument", &LoggingConfig::argument), field("file", &LoggingConfig::file)});
  return table;
}

const Table<LoggingSection>& json_table(json::For<LoggingSection>) {
  // A "logging" object without "client" is read as a section holding none, so both levels need a
  // test before use.
  static const Table<LoggingSection> table("LoggingSection", {field("client", &LoggingSection::client)});
  return table;
}

const Table<AssetObject>& json_table(json::For<AssetObject>) {
  static const Table<AssetObject> table(
      "AssetObject", {field("hash", &AssetObject::hash), field("size", &AssetObject::size)});
  return table;
}

const Table<AssetIndexFile>& json_table(json::For<AssetIndexFile>) {
  using R = AssetIndexFile;
  // The flags are plain bools, and otherwise() is what lets their keys be absent. Without it, an
  // index holding only "objects" would be refused.
  static const Table<R> table("AssetIndexFile",
                              {
                                  field("objects", &R::objects),
                                  field("virtual", &R::is_virtual).otherwise(),
                                  field("map_to_resources", &R::map_to_resources).otherwise(),
                              });
  return table;
}

json::Result<ArtifactInfo> read_artifact(const json::Node& node) { return json::read_as<ArtifactInfo>(node); }

json::Result<LibraryEntry> read_library_entry(const json::Node& node) {
  // read_as() starts from a node inside a larger document, decode() below from the text itself.
  // Both use the same tables, so a library embedded in a loader profile is held to the same keys
  // as one in a version document.
  return json::read_as<LibraryEntry>(node);
}

json::Result<ManifestResponse> read_manifest(std::string_view document) {
  return json::decode<ManifestResponse>(document);
}

json::Result<VersionDetailRaw> read_version_document(std::string_view document) {
  return json::decode<VersionDetailRaw>(document);
}

json::Result<AssetIndexFile> read_asset_index(std::string_view document) {
  return json::decode<AssetIndexFile>(document);
}

}  // namespace velmora::versions
