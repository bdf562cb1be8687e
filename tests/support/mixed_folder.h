// A folder of the kinds of files a modpack holds, for the tests of the
// archive writers: incompressible jars (one larger than the 2 MB of deflated
// data an entry keeps in memory), text, an empty file and, when asked, one
// file of several hundred megabytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::test {

struct MixedFolder {
  int jars = 12;  // "mods/mod-N.jar": 20 KB and more, mod-5 above 5 MB
  // Bytes of "world/region.dat" (none when 0): holes with a random piece
  // every few megabytes, so that it is written and deflated quickly. With it
  // comes "resourcepacks/textures.zip", 16 MB of the same kind: large enough
  // to be deflated early, out of the writer's order.
  std::uint64_t huge = 0;
};

// Writes the folder and gives its files' names ("/" between parts) in this
// order: the jars, "config/options.txt" (text, then random bytes),
// "config/empty.toml", "config/long.toml" (3 MB of lines), then the 16 MB
// file and the huge one.
std::vector<std::string> write_mixed_folder(const std::filesystem::path& folder,
                                            const MixedFolder& shape = {});

// Random bytes from a fast generator, the same for the same seed.
std::string random_bytes(std::size_t size, std::uint64_t seed);

}  // namespace velmora::test
