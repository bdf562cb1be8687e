#include "modpacks/sharing/archive.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <ctime>
#include <map>
#include <set>

#include "platform/crypto/digest.h"
#include "platform/fs/beneath.h"
#include "support/mixed_folder.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::modpacks::sharing {
namespace {

using test::TempDir;

const char* const minimal_manifest = R"({"entries": []})";

fs::Fd open_folder(const std::filesystem::path& path) {
  auto folder = fs::open_folder(path);
  EXPECT_TRUE(folder) << path;
  return folder ? std::move(*folder) : fs::Fd();
}

// A maker that keeps the digests it was given and writes `text`.
ManifestMaker keeping(std::vector<std::string>& digests, std::string text) {
  return [&digests, text](const std::vector<std::string>& given) {
    digests = given;
    return text;
  };
}

TEST(VelmoraArchive, RoundTripPutsManifestLastWithDeflatedEntries) {
  TempDir dir;
  test::write_text(dir / "pack/a/b.txt", "bee");
  test::write_text(dir / "pack/c.txt", std::string(5000, 'c'));
  // A source file's own time and mode are not what the entry carries.
  std::filesystem::last_write_time(
      dir / "pack/a/b.txt", std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  std::filesystem::permissions(dir / "pack/c.txt", std::filesystem::perms::owner_all);
  VelmoraManifest manifest;
  manifest.entries = {{"a/b.txt", "1", "override"}, {"c.txt", "2", "item", "id"}};
  std::vector<std::string> digests;
  ASSERT_TRUE(write_velmora_archive(dir / "modpack.zip", open_folder(dir / "pack"),
                                    {{"a/b.txt", "a/b.txt"}, {"c.txt", "c.txt"}},
                                    keeping(digests, manifest_text(manifest)), {2, std::time(nullptr)}));
  EXPECT_EQ(digests, (std::vector<std::string>{crypto::sha256_hex("bee"),
                                               crypto::sha256_hex(std::string(5000, 'c'))}));

  auto raw = zip::Archive::open_file(dir / "modpack.zip");
  ASSERT_TRUE(raw);
  const auto listed = raw->entries();
  ASSERT_TRUE(listed);
  std::vector<std::string> order;
  for (const auto& entry : *listed) order.push_back(entry.name);
  EXPECT_EQ(order, (std::vector<std::string>{"a/b.txt", "c.txt", "manifest.json"}));
  const auto facts = test::written_entries(dir / "modpack.zip");
  for (const auto& [name, entry] : facts) {
    EXPECT_EQ(entry.method, ZIP_CM_DEFLATE) << name;
    EXPECT_EQ(entry.mode, 0100644u) << name;
    EXPECT_EQ(entry.mtime, facts.at("manifest.json").mtime) << name;
  }

  auto archive = VelmoraArchive::open(dir / "modpack.zip");
  ASSERT_TRUE(archive) << archive.error().text();
  EXPECT_EQ(archive->manifest(), manifest);
  EXPECT_EQ(archive->file_names(), (std::vector<std::string>{"a/b.txt", "c.txt"}));
  EXPECT_EQ(archive->read("c.txt"), std::string(5000, 'c'));
  ASSERT_TRUE(archive->extract("a/b.txt", dir / "out.txt"));
  EXPECT_EQ(test::read_text(dir / "out.txt"), "bee");
}

TEST(VelmoraArchive, MissingSourceFileIsADiskError) {
  TempDir dir;
  std::filesystem::create_directories(dir / "pack");
  std::vector<std::string> digests;
  auto written =
      write_velmora_archive(dir / "modpack.zip", open_folder(dir / "pack"), {{"gone.txt", "gone.txt"}},
                            keeping(digests, minimal_manifest), {1, 0});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, VelmoraError::Kind::Disk);
  EXPECT_EQ(written.error().text(), "erreur disque: No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(dir / "modpack.zip"));
}

// The files below `folder`, each with its size as a listing gives it.
std::vector<ArchiveFile> archive_files(const std::filesystem::path& folder,
                                       const std::vector<std::string>& names) {
  std::vector<ArchiveFile> files;
  for (const std::string& name : names)
    files.push_back({name, name, std::filesystem::file_size(folder / name)});
  return files;
}

// The archive a publish makes on every core is the one it makes on a single
// thread, byte for byte, with the same manifest digests: a folder of
// incompressible jars, text, an empty file, a 16 MB file deflated out of
// order and one file of 300 MB.
TEST(VelmoraArchive, ManyThreadsWriteTheSameBytesAsOne) {
  TempDir dir;
  const std::filesystem::path pack = dir / "pack";
  const std::vector<std::string> names = test::write_mixed_folder(pack, {.jars = 40, .huge = 300'000'000});
  const std::vector<ArchiveFile> files = archive_files(pack, names);
  const std::size_t empty = 41;  // "config/empty.toml", after the jars and the options
  ASSERT_EQ(names[empty], "config/empty.toml");

  std::map<unsigned, std::vector<std::string>> digests;
  std::map<unsigned, std::string> bytes;
  for (unsigned threads : {1u, 8u}) {
    const auto target = dir / ("threads-" + std::to_string(threads) + ".zip");
    auto written = write_velmora_archive(target, open_folder(pack), files,
                                         keeping(digests[threads], minimal_manifest), {threads, 1600000000});
    ASSERT_TRUE(written) << written.error().text();
    bytes[threads] = test::read_text(target);
  }
  EXPECT_TRUE(bytes[1] == bytes[8]) << bytes[1].size() << " and " << bytes[8].size() << " bytes";
  EXPECT_EQ(digests[1], digests[8]);
  ASSERT_EQ(digests[1].size(), files.size());
  EXPECT_EQ(digests[1][5], crypto::sha256_hex(test::read_text(pack / "mods/mod-5.jar")));
  EXPECT_EQ(digests[1][empty], crypto::sha256_hex(""));
  EXPECT_EQ(digests[1].back(), crypto::sha256_hex(test::read_text(pack / "world/region.dat")));
  auto archive = VelmoraArchive::open(dir / "threads-8.zip");
  ASSERT_TRUE(archive) << archive.error().text();
  EXPECT_EQ(archive->file_names().size(), files.size());
  EXPECT_EQ(archive->read("mods/mod-5.jar"), test::read_text(pack / "mods/mod-5.jar"));
}

// A publish's archive is, byte for byte, the one libzip writes by itself for
// the same files and manifest (each file deflated at level 6 with the
// publish's time and mode 100644, in the walk's order, the manifest last),
// whatever the number of threads: the bytes a shared modpack is published
// as stay those of every earlier release. A 16 MB file deflated out of order
// and a file of 40 MB among them.
TEST(VelmoraArchive, IsTheArchiveLibzipWritesAloneForTheSameFolder) {
  TempDir dir;
  const std::filesystem::path pack = dir / "pack";
  const std::vector<std::string> names = test::write_mixed_folder(pack, {.jars = 30, .huge = 40'000'000});
  const std::vector<ArchiveFile> files = archive_files(pack, names);
  const std::time_t time = 1600000000;
  std::string manifest;
  const ManifestMaker make_manifest = [&](const std::vector<std::string>& digests) {
    VelmoraManifest made;
    for (std::size_t i = 0; i < digests.size(); ++i)
      made.entries.push_back({names[i], digests[i], "override"});
    manifest = manifest_text(made);
    return manifest;
  };
  std::map<unsigned, std::string> bytes;
  for (unsigned threads : {1u, 6u}) {
    const auto target = dir / ("threads-" + std::to_string(threads) + ".zip");
    auto written = write_velmora_archive(target, open_folder(pack), files, make_manifest, {threads, time});
    ASSERT_TRUE(written) << written.error().text();
    bytes[threads] = test::read_text(target);
  }

  std::vector<test::LibzipEntry> entries;
  for (const std::string& name : names) entries.push_back({name, pack / name});
  entries.push_back({std::string(archive_manifest_name), {}, manifest});
  test::write_with_libzip(dir / "libzip.zip", entries, time);
  const std::string expected = test::read_text(dir / "libzip.zip");
  EXPECT_TRUE(bytes[1] == expected) << bytes[1].size() << " and " << expected.size() << " bytes";
  EXPECT_TRUE(bytes[6] == expected) << bytes[6].size() << " and " << expected.size() << " bytes";
}

// A file of the folder named as the manifest, early in the list, is not
// packed: the manifest is the last entry, made once every file is read, so
// every digest is that of its file's bytes, on one thread as on eight.
TEST(VelmoraArchive, AFileNamedAsTheManifestLeavesTheManifestLast) {
  TempDir dir;
  const std::filesystem::path pack = dir / "pack";
  test::write_text(pack / "manifest.json", R"({"the folder's": "own"})");
  std::vector<std::string> names = test::write_mixed_folder(pack);
  names.insert(names.begin(), "manifest.json");
  const std::vector<ArchiveFile> files = archive_files(pack, names);
  for (unsigned threads : {1u, 8u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    const auto target = dir / ("threads-" + std::to_string(threads) + ".zip");
    std::vector<std::string> digests;
    ASSERT_TRUE(write_velmora_archive(target, open_folder(pack), files, keeping(digests, minimal_manifest),
                                      {threads, 1600000000}));
    ASSERT_EQ(digests.size(), names.size());
    EXPECT_EQ(digests[0], "");
    for (std::size_t i = 1; i < names.size(); ++i)
      EXPECT_EQ(digests[i], crypto::sha256_hex(test::read_text(pack / names[i]))) << names[i];
    auto raw = zip::Archive::open_file(target);
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->size(), names.size());
    EXPECT_EQ(raw->entry(raw->size() - 1)->name, "manifest.json");
    EXPECT_EQ(raw->find("manifest.json"), raw->size() - 1);
    EXPECT_EQ(*raw->read_all(raw->size() - 1), minimal_manifest);
  }
}

TEST(VelmoraArchive, ReaderFileMapRules) {
  TempDir dir;
  test::write_zip(
      dir / "a.zip",
      {{"config/", ""},
       {"config\\", ""},
       {"dup.txt", "first"},
       {"config/manifest.json", "nested"},
       {"Manifest.json", "capital"},
       {"dup.txt", "second", 0},
       {"manifest.json", "{\"entries\": [{\"path\": \"x\", \"sha256\": \"1\", \"kind\": \"item\"}]}"}});
  auto archive = VelmoraArchive::open(dir / "a.zip");
  ASSERT_TRUE(archive) << archive.error().text();
  EXPECT_EQ(archive->file_names(),
            (std::vector<std::string>{"Manifest.json", "config/manifest.json", "dup.txt"}));
  EXPECT_EQ(archive->read("dup.txt"), "second");
  EXPECT_EQ(archive->manifest().entries.at(0).path, "x");
}

TEST(VelmoraArchive, LastRootManifestWinsAndNeitherIsAFile) {
  TempDir dir;
  test::write_zip(dir / "a.zip", {{"manifest.json", "folder's own file, not JSON"},
                                  {"manifest.json", R"({"manifest_version": 3, "entries": []})"}});
  auto archive = VelmoraArchive::open(dir / "a.zip");
  ASSERT_TRUE(archive) << archive.error().text();
  EXPECT_EQ(archive->manifest().manifest_version, 3u);
  EXPECT_TRUE(archive->file_names().empty());
}

TEST(VelmoraArchive, ReaderFailures) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    const char* text_start;
  };
  const Case cases[] = {
      {"html page", "<html>Not Found</html>", "archive Velmora invalide: archive illisible: "},
      {"empty body", "", "archive Velmora invalide: archive illisible: "},
      {"empty zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'),
       "archive Velmora invalide: manifest.json manquant dans l'archive"},
      {"no manifest", test::build_zip({{"a.txt", "a"}}),
       "archive Velmora invalide: manifest.json manquant dans l'archive"},
      {"bad manifest", test::build_zip({{"manifest.json", R"({"manifest_version": -1, "entries": []})"}}),
       "archive Velmora invalide: manifeste invalide: "},
  };
  for (const Case& c : cases) {
    const auto path = dir / (std::string(c.name) + ".zip");
    test::write_text(path, c.bytes);
    auto archive = VelmoraArchive::open(path);
    ASSERT_FALSE(archive) << c.name;
    EXPECT_TRUE(archive.error().text().starts_with(c.text_start)) << c.name << ": " << archive.error().text();
  }
}

}  // namespace
}  // namespace velmora::modpacks::sharing
