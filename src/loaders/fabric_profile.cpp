#include "loaders/fabric_profile.h"

namespace velmora::loaders {

const std::string& FabricProfile::client_main_class() const {
  if (const auto* plain = std::get_if<std::string>(&main_class)) return *plain;
  return std::get<BySide>(main_class).client;
}

json::Result<MainClassField> read_main_class_field(const json::Node& node) {
  if (node.kind == json::Kind::string) return MainClassField{node.string};
  if (node.kind == json::Kind::object) {
    static const auto by_side = json::Record<BySide>("BySide").text("client", &BySide::client);
    if (auto side = by_side.read(node)) return MainClassField{std::move(*side)};
  }
  return std::unexpected(json::Error{"data did not match any variant of untagged enum MainClassField", node.end});
}

json::Result<FabricLibrary> read_fabric_library(const json::Node& node) {
  static const auto record = json::Record<FabricLibrary>("FabricLibrary")
                                 .text("name", &FabricLibrary::name)
                                 .optional_text("url", &FabricLibrary::url);
  return record.read(node);
}

json::Result<FabricProfile> read_fabric_profile(const json::Node& node) {
  static const auto record =
      json::Record<FabricProfile>("FabricProfile")
          .required("mainClass",
                    [](const json::Node& value, FabricProfile& profile) {
                      return json::Record<FabricProfile>::assign(read_main_class_field(value), profile.main_class);
                    })
          .optional("libraries", [](const json::Node& value, FabricProfile& profile) {
            return json::Record<FabricProfile>::assign(
                json::read_list<FabricLibrary>(value, read_fabric_library), profile.libraries);
          });
  return record.read(node);
}

json::Result<FabricProfile> parse_fabric_profile(std::string_view body) {
  return json::decode<FabricProfile>(body, read_fabric_profile);
}

}  // namespace velmora::loaders
