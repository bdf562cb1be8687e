// The "install_profile.json" of a modern Forge or NeoForge installer (one with
// a top-level "processors" key), as far as a client install needs it:
//
//   {"version": "forge-47.2.0",            id of the loader version (names its version JSON)
//    "json": "/version.json",              installer entry holding that version JSON
//    "data": {"KEY": {"client": "...", "server": "..."}},   default {}; a repeated key keeps its last value
//    "processors": [{"sides": ["client"], "jar": "g:a:v", "classpath": [...], "args": [...],
//                    "outputs": {"file": "digest"}}],        default []
//    "libraries": [ForgeLibrary...]}                         default []
//
// Only "client" of a data item is read (and required). "sides" may be absent
// or null; "classpath", "args" and "outputs" default to empty. A null where a
// list or map is meant is a type error; unknown keys are skipped at every
// level. Messages are the strict JSON layer's, with " at line L column C".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forge_install/library_record.h"
#include "platform/json/fields.h"

namespace velmora::forge_install {

struct DataEntry {
  std::string client;
};

struct ProcessorEntry {
  std::optional<std::vector<std::string>> sides;
  std::string jar;
  std::vector<std::string> classpath;
  std::vector<std::string> args;
  std::map<std::string, std::string> outputs;

  // Runs in a client install: no "sides", or "client" among them.
  bool runs_on_client() const;
};

struct ModernInstallProfile {
  std::string version;
  std::string json;
  std::map<std::string, DataEntry> data;
  std::vector<ProcessorEntry> processors;
  std::vector<ForgeLibrary> libraries;
};

const json::Table<DataEntry>& json_table(json::For<DataEntry>);
const json::Table<ProcessorEntry>& json_table(json::For<ProcessorEntry>);
const json::Table<ModernInstallProfile>& json_table(json::For<ModernInstallProfile>);

json::Result<ModernInstallProfile> parse_modern_install_profile(std::string_view text);

}  // namespace velmora::forge_install
