#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "versions/manifest.h"
#include "versions/natives.h"
#include "versions/version_document.h"

namespace velmora::versions {
namespace {

// What the installer takes of a document for a target: library jars on the
// classpath, natives libraries, and natives classifiers of older documents.
struct Selection {
  std::size_t jars = 0;
  std::size_t natives_libraries = 0;
  std::vector<std::string> classifiers;
};

Selection select(const VersionDetailRaw& document, const Target& target) {
  Selection out;
  for (const LibraryEntry& library : document.libraries) {
    if (!rules_allow(library.rules, target)) continue;
    if (library.name.find(":natives-") != std::string::npos) {
      ++out.natives_libraries;
      continue;
    }
    if (library.downloads && library.downloads->artifact) ++out.jars;
    if (auto classifier = natives_classifier(library, target)) out.classifiers.push_back(*classifier);
  }
  return out;
}

VersionDetailRaw load(const std::string& id) {
  auto read = read_version_document(test::read_text(test::fixture("game/versions/" + id + ".json")));
  EXPECT_TRUE(read) << id << ": " << read.error().text();
  return read ? *read : VersionDetailRaw{};
}

TEST(RealDocuments, TheManifestListsEveryVersion) {
  auto manifest = read_manifest(test::read_text(test::fixture("game/version_manifest_v2.json")));
  ASSERT_TRUE(manifest) << manifest.error().text();
  EXPECT_EQ(manifest->versions.size(), 907u);
  auto entries = to_version_entries(manifest->versions);
  EXPECT_EQ(entries.front().id, "26.3-snapshot-9");
  auto old = find_manifest_entry(*manifest, "1.20.1");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->type, "release");
  EXPECT_FALSE(find_manifest_entry(*manifest, "1.20.1 "));
}

TEST(RealDocuments, LinuxLibrarySetsOfModernAndOldVersions) {
  struct Case {
    std::string id;
    std::uint32_t java;
    std::string asset_index;
    std::size_t jars;
    std::size_t natives_libraries;
    std::vector<std::string> classifiers;
  };
  const Target linux_x64{"linux", "x86_64"};
  for (const Case& c : std::vector<Case>{
           {"1.20.1", 17, "5", 45, 7, {}},
           {"1.21.1", 21, "17", 48, 8, {}},
           {"1.12.2", 8, "1.12", 33, 0, {"natives-linux", "natives-linux", "natives-linux"}},
           {"1.8.9", 8, "1.8", 31, 0, {"natives-linux", "natives-linux"}},
           {"1.7.10", 8, "1.7.10", 29, 0, {"natives-linux", "natives-linux"}},
       }) {
    VersionDetailRaw document = load(c.id);
    ASSERT_TRUE(document.java_version) << c.id;
    EXPECT_EQ(document.java_version->major_version, c.java) << c.id;
    EXPECT_EQ(document.asset_index.id, c.asset_index) << c.id;
    Selection selection = select(document, linux_x64);
    EXPECT_EQ(selection.jars, c.jars) << c.id;
    EXPECT_EQ(selection.natives_libraries, c.natives_libraries) << c.id;
    EXPECT_EQ(selection.classifiers, c.classifiers) << c.id;
  }
}

TEST(RealDocuments, TheWindowsTargetPicksWindowsNatives) {
  const Target windows{"windows", "x86_64"};
  Selection modern = select(load("1.20.1"), windows);
  EXPECT_EQ(modern.jars, 43u);
  EXPECT_EQ(modern.natives_libraries, 21u);
  Selection old = select(load("1.12.2"), windows);
  EXPECT_EQ(old.classifiers,
            (std::vector<std::string>{"natives-windows", "natives-windows", "natives-windows"}));
}

TEST(RealDocuments, TheOldestDocumentsAndAssetIndexesRead) {
  for (const char* id : {"1.16.5", "a1.0.4", "rd-132211"}) load(id);
  for (const char* index : {"17", "legacy", "pre-1.6"}) {
    auto read = read_asset_index(
        test::read_text(test::fixture(std::string("game/assets/indexes/") + index + ".json")));
    ASSERT_TRUE(read) << index << ": " << read.error().text();
    EXPECT_FALSE(read->objects.empty()) << index;
  }
  auto modern = read_asset_index(test::read_text(test::fixture("game/assets/indexes/17.json")));
  ASSERT_TRUE(modern);
  EXPECT_EQ(modern->objects.size(), 3905u);
  for (const auto& [name, object] : modern->objects) ASSERT_EQ(object.hash.size(), 40u) << name;
}

TEST(RealDocuments, LoggingConfigurationsOfTheDocumentsThatNameOne) {
  struct Case {
    std::string id;
    std::optional<std::string> file;
    std::uint64_t size;
  };
  for (const Case& c : std::vector<Case>{{"1.7.10", "client-1.7.xml", 966},
                                         {"1.12.2", "client-1.12.xml", 888},
                                         {"1.21.1", "client-1.12.xml", 888},
                                         {"a1.0.4", std::nullopt, 0},
                                         {"rd-132211", std::nullopt, 0}}) {
    VersionDetailRaw document = load(c.id);
    ASSERT_EQ(document.logging && document.logging->client, c.file.has_value()) << c.id;
    if (!c.file) continue;
    const LoggingConfig& config = *document.logging->client;
    EXPECT_EQ(config.argument, "-Dlog4j.configurationFile=${path}") << c.id;
    EXPECT_EQ(config.file.id, *c.file) << c.id;
    EXPECT_EQ(config.file.size, c.size) << c.id;
    EXPECT_EQ(config.file.sha1.size(), 40u) << c.id;
    EXPECT_TRUE(config.file.url.ends_with("/" + *c.file)) << c.id;
  }
}

}  // namespace
}  // namespace velmora::versions
