// "modrinth.index.json", the index of a ".mrpack" archive, as read.
//
// Strict like every reply: unknown keys are skipped; a repeated key, a
// missing required key or a value of the wrong kind fails the whole index.
// Inside "dependencies" (data keys) a repeated key keeps its last value.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/fields.h"

namespace velmora::modpacks {

struct MrpackFileEnv {
  std::string client;  // "required", "optional", "unsupported" or any word
  std::optional<std::string> server;
};

// The digests the index gives a file (lower-case hex), used to check downloads.
struct MrpackHashes {
  std::optional<std::string> sha1;
  std::optional<std::string> sha512;
};

struct MrpackFile {
  std::string path;                    // inside the modpack folder, "/" between parts
  std::vector<std::string> downloads;  // the first is used; empty: not fetched
  std::optional<MrpackFileEnv> env;
  std::optional<MrpackHashes> hashes;
  std::optional<std::uint64_t> file_size;
  // A file the game client does not need: "env" with "client" exactly "unsupported".
  bool client_unsupported() const { return env && env->client == "unsupported"; }
  std::optional<std::string> sha1() const { return hashes ? hashes->sha1 : std::nullopt; }
  std::optional<std::string> sha512() const { return hashes ? hashes->sha512 : std::nullopt; }
};

struct MrpackIndex {
  std::map<std::string, std::string> dependencies;
  std::vector<MrpackFile> files;
};

const json::Table<MrpackFileEnv>& json_table(json::For<MrpackFileEnv>);
const json::Table<MrpackHashes>& json_table(json::For<MrpackHashes>);
const json::Table<MrpackFile>& json_table(json::For<MrpackFile>);
const json::Table<MrpackIndex>& json_table(json::For<MrpackIndex>);

// The whole index text: UTF-8, no byte-order mark, only white space around it.
json::Result<MrpackIndex> parse_mrpack_index(std::string_view text);

}  // namespace velmora::modpacks
