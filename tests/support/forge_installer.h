// A modern Forge or NeoForge installer shaped as the loaders' own: the install
// profile, the loader's version JSON as the entry "version.json", the client's
// binary patches as "data/client.lzma" (a "/data/client.lzma" data value) and
// the fake processor jar as the installer's own copy of the library
// `fake_processor_coordinate`; and the real Forge documents with their
// libraries moved to a loopback Maven.
//
// Header only: the including test defines VELMORA_FAKE_PROCESSOR_JAR (the jar
// that tests/forge_install compiles with javac at build time).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crypto/digest.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::test {

inline constexpr std::string_view fake_processor_coordinate = "velmora:fake-processor:1";
inline constexpr std::string_view fake_binary_patches = "binary patches";
// Where Forge 1.20.1-47.2.0's installer lies in the Forge Maven.
inline constexpr std::string_view forge_1_20_1_installer_path =
    "/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar";

// `more` entries (more of the installer's own libraries, say) follow those.
inline std::string modern_installer(const std::string& install_profile, const std::string& version_json,
                                    std::vector<ZipEntry> more = {}) {
  std::vector<ZipEntry> entries{
      {"install_profile.json", install_profile},
      {"version.json", version_json},
      {"data/client.lzma", std::string(fake_binary_patches)},
      {"maven/velmora/fake-processor/1/fake-processor-1.jar", read_text(VELMORA_FAKE_PROCESSOR_JAR)}};
  for (ZipEntry& entry : more) entries.push_back(std::move(entry));
  return build_zip(entries);
}

// A library file served by a loopback Maven: its path there and its bytes.
struct ServedLibrary {
  std::string path;
  std::string bytes;
};

// Every library of `libraries` with an artifact, fetched from `maven` + its
// path; `bytes(path, size)` gives the file served for it (`size` is the
// document's own, 0 when it names none), whose SHA-1 and size the document
// then names.
template <class Bytes>
std::vector<ServedLibrary> point_libraries_at(nlohmann::json& libraries, const std::string& maven,
                                              Bytes bytes) {
  std::vector<ServedLibrary> served;
  for (nlohmann::json& library : libraries) {
    nlohmann::json* artifact = library.contains("downloads") ? &library["downloads"]["artifact"] : nullptr;
    if (artifact == nullptr || !artifact->is_object()) continue;
    const std::string path = (*artifact)["path"];
    std::string file = bytes(path, artifact->value("size", std::uint64_t{0}));
    (*artifact)["url"] = maven + path;
    (*artifact)["sha1"] = crypto::sha1_hex(file);
    (*artifact)["size"] = file.size();
    served.push_back({path, std::move(file)});
  }
  return served;
}

// A real Forge install profile and version JSON (tests/fixtures), by their
// name there ("1.16.5-36.2.39").
struct ForgeDocuments {
  nlohmann::json profile;
  nlohmann::json version;
};

inline ForgeDocuments forge_documents(const std::string& name) {
  return {nlohmann::json::parse(read_text(fixture("loaders/forge/" + name + ".install_profile.json"))),
          nlohmann::json::parse(read_text(fixture("loaders/forge/" + name + ".version.json")))};
}

inline ForgeDocuments forge_1_20_1_documents() { return forge_documents("1.20.1-47.2.0"); }

}  // namespace velmora::test
