// The library record shared by a modern install profile and a loader's
// version JSON:
//
//   {"name": "g:a:v", "url": "https://repo/",
//    "downloads": {"artifact": {"url": "...", "sha1": "...", "size": 1234}}}
//
// "name" is required; "url", "downloads" and "artifact" may be absent or null;
// an artifact needs its "url". The artifact's "sha1", when it is a string, is
// the digest a download of the file must have, and its "size", when it is an
// unsigned integer, the length; any other value of either is ignored, like
// every key the records do not name ("path").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/fields.h"

namespace velmora::forge_install {

struct ForgeArtifact {
  std::string url;
  std::optional<std::string> sha1 = {};
  std::optional<std::uint64_t> size = {};
};

struct ForgeLibraryDownloads {
  std::optional<ForgeArtifact> artifact;
};

struct ForgeLibrary {
  std::string name;                // Maven coordinate: its place under "libraries"
  std::optional<std::string> url;  // repository base
  std::optional<ForgeLibraryDownloads> downloads;

  // The artifact's address and digest, when the record has an artifact.
  const ForgeArtifact* artifact() const;
};

const json::Table<ForgeArtifact>& json_table(json::For<ForgeArtifact>);
const json::Table<ForgeLibraryDownloads>& json_table(json::For<ForgeLibraryDownloads>);
const json::Table<ForgeLibrary>& json_table(json::For<ForgeLibrary>);

}  // namespace velmora::forge_install
