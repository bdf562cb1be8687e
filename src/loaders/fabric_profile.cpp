/*
 * Turns a loader profile's JSON into a FabricProfile through field tables, and supplies write
 * functions for the way back. parse_fabric_profile starts from raw text and read_fabric_profile
 * from a parsed node; both use the FabricProfile table, whose codecs hand the main class and each
 * library to the readers below.
 */
#include "loaders/fabric_profile.h"

namespace velmora::loaders {

const std::string& FabricProfile::client_main_class() const {
  if (const auto* plain = std::get_if<std::string>(&main_class)) return *plain;
  // The variant has two forms, so what isn't a string is a BySide. The returned reference points
  // into this profile and must not outlive it.
  return std::get<BySide>(main_class).client;
}

const json::Table<BySide>& json_table(json::For<BySide>) {
  static const json::Table<BySide> table("BySide", {json::field("client", &BySide::client)});
  return table;
}

const json::Table<FabricLibrary>& json_table(json::For<FabricLibrary>) {
  // Lists just the keys read strictly; digests and size are added by read_fabric_library, so that
  // a wrong type there can't fail the library.
  static const json::Table<FabricLibrary> table("FabricLibrary",
                                                {
                                                    json::field("name", &FabricLibrary::name),
                                                    json::field("url", &FabricLibrary::url),
                                                });
  return table;
}

namespace {

std::optional<std::string> text_member(const json::Node& object, std::string_view key) {
  const json::Node* value = object.find(key);
  if (!value || value->kind != json::Kind::string) return std::nullopt;
  return std::string(value->string());
}

std::optional<std::uint64_t> size_member(const json::Node& object) {
  const json::Node* value = object.find("size");
  // A quoted "123" is a string node, so it counts as no size.
  if (!value || value->kind != json::Kind::unsigned_integer) return std::nullopt;
  return value->unsigned_integer();
}

json::Result<std::vector<FabricLibrary>> read_fabric_libraries(const json::Node& node) {
  // Reading the elements with plain read_as instead would leave their digests and size unset.
  return json::read_list<FabricLibrary>(node, read_fabric_library);
}

json::Value write_main_class_field(const MainClassField& field) {
  if (const auto* plain = std::get_if<std::string>(&field)) return *plain;
  return json::write_as(std::get<BySide>(field));
}

}  // namespace

const json::Table<FabricProfile>& json_table(json::For<FabricProfile>) {
  // Built once on first use, then shared; `otherwise()` is on `libraries` because that key may be
  // absent.
  static const json::Table<FabricProfile> table(
      "FabricProfile",
      {
          json::field("mainClass", &FabricProfile::main_class,
                      json::Codec<MainClassField>{read_main_class_field, write_main_class_field}),
          json::field("libraries", &FabricProfile::libraries,
                      json::Codec<std::vector<FabricLibrary>>{read_fabric_libraries,
                                                              json::write_as<std::vector<FabricLibrary>>})
              .otherwise(),
      });
  return table;
}

json::Result<MainClassField> read_main_class_field(const json::Node& node) {
  if (node.kind == json::Kind::string) return MainClassField{std::string(node.string())};
  if (node.kind == json::Kind::object) {
    // An object whose `client` can't be read drops its own error and falls through to the shared
    // one below.
    if (auto side = json::read_as<BySide>(node)) return MainClassField{std::move(*side)};
  }
  return std::unexpected(
      json::Error{"data did not match any variant of untagged enum MainClassField", node.end});
}

json::Result<FabricLibrary> read_fabric_library(const json::Node& node) {
  auto library = json::read_as<FabricLibrary>(node);
  if (!library) return library;
  library->sha1 = text_member(node, "sha1");
  library->sha256 = text_member(node, "sha256");
  library->sha512 = text_member(node, "sha512");
  library->size = size_member(node);
  return library;
}

json::Result<FabricProfile> read_fabric_profile(const json::Node& node) {
  return json::read_as<FabricProfile>(node);
}

json::Result<FabricProfile> parse_fabric_profile(std::string_view body) {
  return json::decode<FabricProfile>(body);
}

}  // namespace velmora::loaders
