/*
 * Turns the text of a modpack index into C++ records by way of field tables. Each json_table
 * overload pairs the JSON keys of one record type with the members they fill, and the unused
 * json::For parameter is only there to select the overload. parse_mrpack_index asks json::decode
 * for the outermost record, whose members lead down to the files and their nested records.
 */
#include "modpacks/mrpack/index.h"

namespace velmora::modpacks {

// The table is a function-local static: built on the first call, even with several threads
// calling, then shared, so the returned reference stays valid after the call.
const json::Table<MrpackFileEnv>& json_table(json::For<MrpackFileEnv>) {
  static const json::Table<MrpackFileEnv> table("MrpackFileEnv",
                                                {
                                                    json::field("client", &MrpackFileEnv::client),
                                                    json::field("server", &MrpackFileEnv::server),
                                                });
  return table;
}

// Of the digests only these two are used; other algorithms are skipped.
const json::Table<MrpackHashes>& json_table(json::For<MrpackHashes>) {
  static const json::Table<MrpackHashes> table("MrpackHashes",
                                               {
                                                   json::field("sha1", &MrpackHashes::sha1),
                                                   json::field("sha512", &MrpackHashes::sha512),
                                               });
  return table;
}

// A key is the spelling in the JSON, not the member's name: "fileSize" fills file_size. The last
// three land in std::optional members, so test them before use, as client_unsupported() does with
// env.
const json::Table<MrpackFile>& json_table(json::For<MrpackFile>) {
  static const json::Table<MrpackFile> table("MrpackFile",
                                             {
                                                 json::field("path", &MrpackFile::path),
                                                 json::field("downloads", &MrpackFile::downloads),
                                                 json::field("env", &MrpackFile::env),
                                                 json::field("hashes", &MrpackFile::hashes),
                                                 json::field("fileSize", &MrpackFile::file_size),
                                             });
  return table;
}

// "dependencies" fills a map, so its keys are data: a loader name needs no field here to be kept.
const json::Table<MrpackIndex>& json_table(json::For<MrpackIndex>) {
  static const json::Table<MrpackIndex> table("MrpackIndex",
                                              {
                                                  json::field("dependencies", &MrpackIndex::dependencies),
                                                  json::field("files", &MrpackIndex::files),
                                              });
  return table;
}

json::Result<MrpackIndex> parse_mrpack_index(std::string_view text) {
  return json::decode<MrpackIndex>(text);
}

}  // namespace velmora::modpacks
