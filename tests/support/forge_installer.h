// A modern Forge or NeoForge installer shaped as the loaders' own: the install
// profile, the loader's version JSON as the entry "version.json", the client's
// binary patches as "data/client.lzma" (a "/data/client.lzma" data value) and
// the fake processor jar as the installer's own copy of the library
// `fake_processor_coordinate`.
//
// Header only: the including test defines VELMORA_FAKE_PROCESSOR_JAR (the jar
// that tests/forge_install compiles with javac at build time).
#pragma once

#include <string>
#include <string_view>

#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::test {

inline constexpr std::string_view fake_processor_coordinate = "velmora:fake-processor:1";
inline constexpr std::string_view fake_binary_patches = "binary patches";

inline std::string modern_installer(const std::string& install_profile, const std::string& version_json) {
  return build_zip(
      {{"install_profile.json", install_profile},
       {"version.json", version_json},
       {"data/client.lzma", std::string(fake_binary_patches)},
       {"maven/velmora/fake-processor/1/fake-processor-1.jar", read_text(VELMORA_FAKE_PROCESSOR_JAR)}});
}

}  // namespace velmora::test
