#include "forge_install/legacy_profile.h"

#include "forge_install/record_fields.h"

namespace velmora::forge_install {

namespace {

using json::Node;

// An optional member: absent or null gives none.
template <class T, class V>
typename json::Record<T>::FieldReader optional_of(std::optional<V> T::*member, json::Reader<V> reader) {
  return [member, reader](const Node& value, T& record) {
    return json::Record<T>::assign(json::read_optional<V>(value, reader), record.*member);
  };
}

json::Result<std::vector<versions::Rule>> read_rules(const Node& node) {
  return json::read_list<versions::Rule>(node, versions::read_rule);
}

json::Result<std::map<std::string, std::string>> read_natives(const Node& node) {
  return json::read_map<std::string>(node, json::read_string);
}

json::Result<LegacyExtractRules> read_extract(const Node& node) {
  using E = LegacyExtractRules;
  static const auto record =
      json::Record<E>("LegacyExtractRules")
          .optional("exclude", list_of<E, std::string>(&E::exclude, json::read_string));
  return record.read(node);
}

json::Result<LegacyLibrary> read_library(const Node& node) {
  using L = LegacyLibrary;
  static const auto record =
      json::Record<L>("LegacyLibrary")
          .text("name", &L::name)
          .optional_text("url", &L::url)
          .optional("rules", optional_of<L, std::vector<versions::Rule>>(&L::rules, read_rules))
          .optional("clientreq", optional_of<L, bool>(&L::clientreq, json::read_bool))
          .optional("natives", optional_of<L, std::map<std::string, std::string>>(&L::natives, read_natives))
          .optional("extract", optional_of<L, LegacyExtractRules>(&L::extract, read_extract));
  return record.read(node);
}

json::Result<LegacyInstallSection> read_install(const Node& node) {
  using S = LegacyInstallSection;
  static const auto record = json::Record<S>("LegacyInstallSection")
                                 .text("minecraft", &S::minecraft)
                                 .text("filePath", &S::file_path)
                                 .text("path", &S::path);
  return record.read(node);
}

json::Result<LegacyVersionInfo> read_version_info(const Node& node) {
  using V = LegacyVersionInfo;
  static const auto record =
      json::Record<V>("LegacyVersionInfo")
          .text("id", &V::id)
          .optional("libraries", list_of<V, LegacyLibrary>(&V::libraries, read_library))
          .optional("minecraftArguments", [](const Node& value, V& info) {
            return json::Record<V>::assign(json::read_string(value), info.minecraft_arguments);
          });
  return record.read(node);
}

json::Result<LegacyInstallProfile> read_profile(const Node& node) {
  using P = LegacyInstallProfile;
  static const auto record =
      json::Record<P>("LegacyInstallProfile")
          .required("install",
                    [](const Node& value, P& profile) {
                      return json::Record<P>::assign(read_install(value), profile.install);
                    })
          .required("versionInfo", [](const Node& value, P& profile) {
            return json::Record<P>::assign(read_version_info(value), profile.version_info);
          });
  return record.read(node);
}

}  // namespace

bool LegacyLibrary::for_client() const { return clientreq.value_or(true) && versions::rules_allow(rules); }

json::Result<LegacyInstallProfile> parse_legacy_install_profile(std::string_view text) {
  return json::decode<LegacyInstallProfile>(text, read_profile);
}

}  // namespace velmora::forge_install
