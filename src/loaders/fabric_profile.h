// The launch profile that the Fabric and Quilt metadata services publish for
// one game version and one loader version:
//
//   {"mainClass": "..." | {"client": "...", ...},
//    "libraries": [{"name": "g:a:v", "url": "https://maven.example/",
//                   "sha1": "...", "sha256": "...", "sha512": "...", "size": 123}, ...]}
//
// Other keys are ignored; "libraries" may be absent; "url" may be absent or
// null. The digests and the size, which newer profiles give beside some
// libraries, are taken when they are a string (a digest) or an unsigned
// number (the size); a value of another type is ignored like an unknown key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/json/fields.h"

namespace velmora::loaders {

struct FabricLibrary {
  std::string name;                                 // Maven coordinate
  std::optional<std::string> url;                   // base of the repository that serves it
  std::optional<std::string> sha1, sha256, sha512;  // hex, as the profile gives them
  std::optional<std::uint64_t> size;                // in bytes
};

// The "mainClass" value: a plain string, or an object whose "client" names it.
struct BySide {
  std::string client;
};
using MainClassField = std::variant<std::string, BySide>;

struct FabricProfile {
  MainClassField main_class;
  std::vector<FabricLibrary> libraries;

  // The class the client is started with.
  const std::string& client_main_class() const;
};

// The keys of each record ("struct Name" in type errors).
const json::Table<BySide>& json_table(json::For<BySide>);
const json::Table<FabricLibrary>& json_table(json::For<FabricLibrary>);
const json::Table<FabricProfile>& json_table(json::For<FabricProfile>);

// Anything that is neither form fails with
// "data did not match any variant of untagged enum MainClassField".
json::Result<MainClassField> read_main_class_field(const json::Node& node);
json::Result<FabricLibrary> read_fabric_library(const json::Node& node);
json::Result<FabricProfile> read_fabric_profile(const json::Node& node);

// The whole reply body as one document (only white space after it).
json::Result<FabricProfile> parse_fabric_profile(std::string_view body);

}  // namespace velmora::loaders
