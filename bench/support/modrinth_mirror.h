// A Modrinth modpack on a benchmark's mirror folder: its files under "cdn",
// the archive "pack.mrpack" indexing them, and the version list of the
// project "bench" naming that archive, every address under `base`.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/crypto/digest.h"
#include "platform/json/json.h"
#include "platform/zip/writer.h"
#include "support/loopback.h"

namespace velmora::bench {

struct MirrorFile {
  std::string path;  // inside the modpack folder and under the mirror's "cdn"
  std::string sha1;
  std::string sha512;
  std::size_t size = 0;
};

// Writes `size` random bytes at "cdn/<path>" and gives their digests.
inline MirrorFile write_mirror_file(const std::filesystem::path& mirror, const std::string& path,
                                    std::size_t size, std::mt19937_64& random) {
  crypto::Hasher sha1(crypto::Algorithm::sha1);
  crypto::Hasher sha512(crypto::Algorithm::sha512);
  write_random_file(mirror / "cdn" / path, size, random, [&](std::string_view piece) {
    sha1.update(piece);
    sha512.update(piece);
  });
  return {path, sha1.finish_hex(), sha512.finish_hex(), size};
}

// The archive of `files` (each `overrides` entry a configuration file of its
// own) and the version list naming it.
inline void write_modrinth_pack(const std::filesystem::path& mirror, const std::string& base,
                                const std::vector<MirrorFile>& files,
                                const std::vector<std::pair<std::string, std::string>>& overrides) {
  json::Value index_files = json::Value::array();
  for (const MirrorFile& file : files)
    index_files.push_back({{"path", file.path},
                           {"hashes", {{"sha1", file.sha1}, {"sha512", file.sha512}}},
                           {"env", {{"client", "required"}, {"server", "required"}}},
                           {"downloads", json::Value::array({base + "/cdn/" + file.path})},
                           {"fileSize", file.size}});
  const json::Value index = {
      {"formatVersion", 1},   {"game", "minecraft"},
      {"versionId", "1.0.0"}, {"name", "Bench"},
      {"files", index_files}, {"dependencies", {{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.11"}}}};
  {
    auto writer = zip::Writer::create(mirror / "pack.mrpack");
    (void)writer->add_bytes("modrinth.index.json", json::pretty(index));
    for (const auto& [name, text] : overrides) (void)writer->add_bytes("overrides/" + name, text);
    (void)writer->close();
  }
  std::filesystem::create_directories(mirror / "v2/project/bench");
  std::ofstream(mirror / "v2/project/bench/version") << json::compact(json::Value::array(
      {{{"id", "v1"},
        {"version_number", "1.0.0"},
        {"game_versions", {"1.20.1"}},
        {"loaders", {"fabric"}},
        {"files",
         json::Value::array(
             {{{"url", base + "/pack.mrpack"}, {"filename", "pack.mrpack"}, {"primary", true}}})}}}));
}

}  // namespace velmora::bench
