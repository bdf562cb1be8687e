/*
 * Writes a repeatable tree of test files whose contents range from incompressible to highly
 * repetitive. The same shape gives the same bytes, because all random data comes from fixed seeds.
 * Small files are built in memory, while the large ones are sparse files with random pieces
 * written at intervals.
 */
#include "support/mixed_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <stdexcept>

#include "support/temp_dir.h"

namespace velmora::test {

namespace {

// With 64 KiB written every 4 MiB, a 16 MiB file holds four pieces, 256 KiB of data in all.
constexpr std::uint64_t holes_step = 4 * 1024 * 1024;
constexpr std::size_t holes_piece = 64 * 1024;

void write_holes(const std::filesystem::path& path, std::uint64_t size) {
  std::filesystem::create_directories(path.parent_path());
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Sets the full length first, so the ranges left unwritten read as zeros.
  if (file < 0 || ::ftruncate(file, static_cast<off_t>(size)) != 0)
    throw std::runtime_error("cannot make " + path.string());
  for (std::uint64_t at = 0; at < size; at += holes_step) {
    // The last piece is cut at the end of the file, so the length stays `size`. The offset is the
    // seed, which makes the pieces differ from one another.
    const std::string piece =
        random_bytes(static_cast<std::size_t>(std::min<std::uint64_t>(holes_piece, size - at)), at);
    if (::pwrite(file, piece.data(), piece.size(), static_cast<off_t>(at)) !=
        static_cast<ssize_t>(piece.size()))
      throw std::runtime_error("cannot write " + path.string());
  }
  ::close(file);
}

}  // namespace

std::string random_bytes(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  std::size_t at = 0;
  // Whole 8-byte words first, then one draw for each remaining byte: 20 bytes take two words and
  // four single draws.
  for (; at + 8 <= size; at += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + at, &word, 8);
  }
  for (; at < size; ++at) bytes[at] = static_cast<char>(random());
  return bytes;
}

std::vector<std::string> write_mixed_folder(const std::filesystem::path& folder, const MixedFolder& shape) {
  std::vector<std::string> names;
  auto add = [&](const std::string& name, const std::string& content) {
    write_text(folder / name, content);
    names.push_back(name);
  };
  // Sizes grow by 7000 bytes from 20000, so mod-11 has 97000, except mod-5 with 5 MiB and 3 bytes;
  // a shape of fewer than six jars lacks that large one. The seed changes with the index, so the
  // jars differ.
  for (int i = 0; i < shape.jars; ++i)
    add("mods/mod-" + std::to_string(i) + ".jar",
        random_bytes(i == 5 ? 5 * 1024 * 1024 + 3 : 20000 + 7000 * i, 42 + i));
  std::string options;
  while (options.size() < 300000) options += "natives/liblwjgl.so ";
  // The repeated text is 20 bytes long and fills exactly 300000, so the first half deflates well
  // and the second hardly at all.
  add("config/options.txt", options + random_bytes(300000, 9));
  add("config/empty.toml", "");
  std::string lines;
  for (int i = 0; lines.size() < 3 * 1024 * 1024; ++i) lines += "key" + std::to_string(i % 977) + " = true\n";
  add("config/long.toml", lines);
  // Both sparse files depend on `huge`, so the default shape writes neither.
  if (shape.huge != 0) {
    write_holes(folder / "resourcepacks/textures.zip", 16 * 1024 * 1024);
    names.push_back("resourcepacks/textures.zip");
    write_holes(folder / "world/region.dat", shape.huge);
    names.push_back("world/region.dat");
  }
  return names;
}

}  // namespace velmora::test
