#include "versions/version_document.h"

namespace velmora::versions {

namespace {

using json::Node;
using json::Record;

template <class T, class V>
auto optional_field(json::Reader<V> reader, std::optional<V> T::*member) {
  return [reader = std::move(reader), member](const Node& value, T& record) {
    return Record<T>::assign(json::read_optional<V>(value, reader), record.*member);
  };
}

template <class T, class V>
auto required_field(json::Reader<V> reader, V T::*member) {
  return [reader = std::move(reader), member](const Node& value, T& record) {
    return Record<T>::assign(reader(value), record.*member);
  };
}

json::Result<std::vector<std::string>> read_texts(const Node& node) {
  return json::read_list<std::string>(node, json::read_string);
}

json::Result<std::map<std::string, std::string>> read_text_map(const Node& node) {
  return json::read_map<std::string>(node, json::read_string);
}

json::Result<std::map<std::string, ArtifactInfo>> read_artifact_map(const Node& node) {
  return json::read_map<ArtifactInfo>(node, read_artifact);
}

json::Result<std::vector<Rule>> read_rules(const Node& node) { return json::read_list<Rule>(node, read_rule); }

json::Result<ManifestVersionRaw> read_manifest_version(const Node& node) {
  static const auto record = Record<ManifestVersionRaw>("ManifestVersionRaw")
                                 .text("id", &ManifestVersionRaw::id)
                                 .text("type", &ManifestVersionRaw::type)
                                 .text("url", &ManifestVersionRaw::url)
                                 .text("releaseTime", &ManifestVersionRaw::release_time);
  return record.read(node);
}

json::Result<ManifestResponse> read_manifest_node(const Node& node) {
  static const auto record = Record<ManifestResponse>("ManifestResponse")
                                 .required("versions", required_field<ManifestResponse, std::vector<ManifestVersionRaw>>(
                                                           [](const Node& n) {
                                                             return json::read_list<ManifestVersionRaw>(
                                                                 n, read_manifest_version);
                                                           },
                                                           &ManifestResponse::versions));
  return record.read(node);
}

json::Result<JavaVersionRef> read_java_version(const Node& node) {
  static const auto record =
      Record<JavaVersionRef>("JavaVersionRef").u32("majorVersion", &JavaVersionRef::major_version);
  return record.read(node);
}

json::Result<AssetIndexRef> read_asset_index_ref(const Node& node) {
  static const auto record =
      Record<AssetIndexRef>("AssetIndexRef").text("id", &AssetIndexRef::id).text("url", &AssetIndexRef::url);
  return record.read(node);
}

json::Result<DownloadsSection> read_downloads_section(const Node& node) {
  static const auto record = Record<DownloadsSection>("DownloadsSection")
                                 .required("client", required_field<DownloadsSection, ArtifactInfo>(
                                                         read_artifact, &DownloadsSection::client));
  return record.read(node);
}

json::Result<ExtractRules> read_extract_rules(const Node& node) {
  static const auto record = Record<ExtractRules>("ExtractRules")
                                 .optional("exclude", optional_field<ExtractRules, std::vector<std::string>>(
                                                          read_texts, &ExtractRules::exclude));
  return record.read(node);
}

json::Result<LibraryDownloads> read_library_downloads(const Node& node) {
  static const auto record =
      Record<LibraryDownloads>("LibraryDownloads")
          .optional("artifact", optional_field<LibraryDownloads, ArtifactInfo>(read_artifact, &LibraryDownloads::artifact))
          .optional("classifiers", optional_field<LibraryDownloads, std::map<std::string, ArtifactInfo>>(
                                       read_artifact_map, &LibraryDownloads::classifiers));
  return record.read(node);
}

json::Result<LoggingFile> read_logging_file(const Node& node) {
  static const auto record = Record<LoggingFile>("LoggingFile")
                                 .text("id", &LoggingFile::id)
                                 .text("sha1", &LoggingFile::sha1)
                                 .u64("size", &LoggingFile::size)
                                 .text("url", &LoggingFile::url);
  return record.read(node);
}

json::Result<LoggingConfig> read_logging_config(const Node& node) {
  static const auto record =
      Record<LoggingConfig>("LoggingConfig")
          .text("argument", &LoggingConfig::argument)
          .required("file", required_field<LoggingConfig, LoggingFile>(read_logging_file, &LoggingConfig::file));
  return record.read(node);
}

json::Result<LoggingSection> read_logging_section(const Node& node) {
  static const auto record =
      Record<LoggingSection>("LoggingSection")
          .optional("client", optional_field<LoggingSection, LoggingConfig>(read_logging_config, &LoggingSection::client));
  return record.read(node);
}

json::Result<VersionDetailRaw> read_version_detail(const Node& node) {
  static const auto record =
      Record<VersionDetailRaw>("VersionDetailRaw")
          .text("mainClass", &VersionDetailRaw::main_class)
          .required("assetIndex",
                    required_field<VersionDetailRaw, AssetIndexRef>(read_asset_index_ref, &VersionDetailRaw::asset_index))
          .required("downloads", required_field<VersionDetailRaw, DownloadsSection>(read_downloads_section,
                                                                                    &VersionDetailRaw::downloads))
          .required("libraries", required_field<VersionDetailRaw, std::vector<LibraryEntry>>(
                                     [](const Node& n) { return json::read_list<LibraryEntry>(n, read_library_entry); },
                                     &VersionDetailRaw::libraries))
          .optional("javaVersion", optional_field<VersionDetailRaw, JavaVersionRef>(read_java_version,
                                                                                    &VersionDetailRaw::java_version))
          .optional("logging",
                    optional_field<VersionDetailRaw, LoggingSection>(read_logging_section, &VersionDetailRaw::logging));
  return record.read(node);
}

json::Result<AssetObject> read_asset_object(const Node& node) {
  static const auto record =
      Record<AssetObject>("AssetObject")
          .text("hash", &AssetObject::hash)
          .optional("size", optional_field<AssetObject, std::uint64_t>(json::read_u64, &AssetObject::size));
  return record.read(node);
}

json::Result<AssetIndexFile> read_asset_index_node(const Node& node) {
  static const auto record =
      Record<AssetIndexFile>("AssetIndexFile")
          .required("objects", required_field<AssetIndexFile, std::map<std::string, AssetObject>>(
                                   [](const Node& n) { return json::read_map<AssetObject>(n, read_asset_object); },
                                   &AssetIndexFile::objects));
  return record.read(node);
}

}  // namespace

json::Result<ArtifactInfo> read_artifact(const Node& node) {
  static const auto record =
      Record<ArtifactInfo>("ArtifactInfo")
          .text("url", &ArtifactInfo::url)
          .text("sha1", &ArtifactInfo::sha1)
          .optional("size", optional_field<ArtifactInfo, std::uint64_t>(json::read_u64, &ArtifactInfo::size));
  return record.read(node);
}

json::Result<LibraryEntry> read_library_entry(const Node& node) {
  static const auto record =
      Record<LibraryEntry>("LibraryEntry")
          .text("name", &LibraryEntry::name)
          .optional("downloads",
                    optional_field<LibraryEntry, LibraryDownloads>(read_library_downloads, &LibraryEntry::downloads))
          .optional("rules", optional_field<LibraryEntry, std::vector<Rule>>(read_rules, &LibraryEntry::rules))
          .optional("natives", optional_field<LibraryEntry, std::map<std::string, std::string>>(read_text_map,
                                                                                                &LibraryEntry::natives))
          .optional("extract", optional_field<LibraryEntry, ExtractRules>(read_extract_rules, &LibraryEntry::extract));
  return record.read(node);
}

json::Result<ManifestResponse> read_manifest(std::string_view document) {
  return json::decode<ManifestResponse>(document, read_manifest_node);
}

json::Result<VersionDetailRaw> read_version_document(std::string_view document) {
  return json::decode<VersionDetailRaw>(document, read_version_detail);
}

json::Result<AssetIndexFile> read_asset_index(std::string_view document) {
  return json::decode<AssetIndexFile>(document, read_asset_index_node);
}

}  // namespace velmora::versions
