/*
 * Tests the modpack manifest as JSON text, as a file in a folder and as the source of a content
 * item. One fixture manifest is written out, compared with literal text and parsed back, so writer
 * and parser are checked against the same bytes. Tables of small documents then fix what the
 * parser accepts. The file tests use temporary folders and show that an unreadable local manifest
 * yields a default one, while a failed write returns an error.
 */
#include "modpacks/sharing/manifest.h"

#include <gtest/gtest.h>

#include <set>

#include "support/temp_dir.h"

namespace velmora::modpacks::sharing {
namespace {

using test::TempDir;

// Entries are filled by position, so reordering the fields of VelmoraManifestEntry would break
// this. The first entry leaves only the description empty; the second stops after the kind,
// leaving six optional values unset.
VelmoraManifest sample() {
  VelmoraManifest manifest;
  manifest.entries.push_back({"mods/sodium.jar", std::string(64, 'a'), "item", "id-1", "Sodium \"É\"",
                              std::nullopt, "https://cdn.example/s.png", "mod", "0.5.8"});
  manifest.entries.push_back({"config/a.toml", std::string(64, 'b'), "override"});
  return manifest;
}

TEST(Manifest, TextKeepsDeclaredOrderNullsAndNoFinalLineBreak) {
  const std::string expected = R"({
  "manifest_version": 1,
  "entries": [
    {
      "path": "mods/sodium.jar",
      "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      "kind": "item",
      "item_id": "id-1",
      "display_name": "Sodium \"É\"",
      "description": null,
      "icon_url": "https://cdn.example/s.png",
      "project_type": "mod",
      "version_number": "0.5.8"
    },
    {
      "path": "config/a.toml",
      "sha256": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
      "kind": "override",
      "item_id": null,
      "display_name": null,
      "description": null,
      "icon_url": null,
      "project_type": null,
      "version_number": null
    }
  ]
})";
  // The raw literal ends right at the closing brace, so a final line break in the output would
  // fail here. É must come out as it is, while the quotes around it are escaped.
  EXPECT_EQ(manifest_text(sample()), expected);
  EXPECT_EQ(parse_manifest(expected), sample());
  EXPECT_EQ(manifest_text(VelmoraManifest{}), "{\n  \"manifest_version\": 1,\n  \"entries\": []\n}");
}

TEST(Manifest, ReadingRules) {
  struct Case {
    const char* text;
    bool valid;
    // Cases that leave this out expect 1, which is also what a document without "manifest_version"
    // must read as.
    std::uint32_t version = 1;
  };
  // 4294967296 is 2^32, one more than a 32-bit unsigned version can hold, so it must be refused
  // rather than wrap to 0. Unknown keys and unknown kinds pass, but a repeated key fails even when
  // both values agree.
  const Case cases[] = {
      {R"({"entries": []})", true, 1},
      {R"({"manifest_version": 7, "entries": [], "extra": {"x": 1}})", true, 7},
      {R"({"manifest_version": null, "entries": []})", false},
      {R"({"manifest_version": -1, "entries": []})", false},
      {R"({"manifest_version": 1.5, "entries": []})", false},
      {R"({"manifest_version": 4294967296, "entries": []})", false},
      {R"({"manifest_version": 1, "manifest_version": 1, "entries": []})", false},
      {R"({"manifest_version": 1})", false},
      {R"({"entries": [{"sha256": "x", "kind": "item"}]})", false},
      {R"({"entries": [{"path": "a", "kind": "item"}]})", false},
      {R"({"entries": [{"path": "a", "sha256": "x"}]})", false},
      {R"({"entries": [{"path": null, "sha256": "x", "kind": "item"}]})", false},
      {R"({"entries": [{"path": "a", "path": "b", "sha256": "x", "kind": "item"}]})", false},
      {R"({"entries": [{"path": "a", "sha256": "x", "kind": "whatever", "item_id": null, "more": 1}]})",
       true},
  };
  for (const Case& c : cases) {
    auto manifest = parse_manifest(c.text);
    EXPECT_EQ(manifest.has_value(), c.valid) << c.text;
    // A document accepted by mistake has already failed above, so its version is not compared as
    // well.
    if (manifest && c.valid) {
      EXPECT_EQ(manifest->manifest_version, c.version) << c.text;
    }
  }
}

TEST(Manifest, OptionalValuesAbsentOrNullWriteBackAsNull) {
  auto manifest =
      parse_manifest(R"({"entries": [{"path": "a", "sha256": "x", "kind": "item", "item_id": null}]})");
  ASSERT_TRUE(manifest);
  const VelmoraManifestEntry& entry = manifest->entries.at(0);
  // One set value is enough to make the whole condition true and fail the check.
  EXPECT_FALSE(entry.item_id || entry.display_name || entry.description || entry.icon_url ||
               entry.project_type || entry.version_number);
  EXPECT_NE(manifest_text(*manifest).find("\"version_number\": null"), std::string::npos);
}

TEST(Manifest, LocalFileRoundTripAndFallbacks) {
  TempDir dir;
  ASSERT_TRUE(write_local_manifest(dir.path(), sample()));
  EXPECT_EQ(test::read_text(dir / ".velmora_manifest.json"), manifest_text(sample()));
  EXPECT_EQ(read_local_manifest(dir.path()), sample());

  test::write_text(dir / ".velmora_manifest.json", "{ broken");
  EXPECT_EQ(read_local_manifest(dir.path()), VelmoraManifest{});
  EXPECT_EQ(read_local_manifest(dir / "absent"), VelmoraManifest{});

  // Writing does not create the folder: the error is of the disk kind and the path still does not
  // exist afterwards.
  auto missing = write_local_manifest(dir / "absent", sample());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, VelmoraError::Kind::Disk);
  EXPECT_TRUE(missing.error().text().starts_with("erreur disque: "));
  EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

// The local manifest is read in its folder without following a link, and no
// larger than a document: a link to a manifest elsewhere, or a file past the
// 16 MB, reads as an unreadable one does.
TEST(Manifest, LocalFileThroughALinkOrPastADocumentReadsEmpty) {
  TempDir dir;
  std::filesystem::create_directories(dir / "pack");
  ASSERT_TRUE(write_local_manifest(dir.path(), sample()));
  std::filesystem::create_symlink(dir / ".velmora_manifest.json", dir / "pack" / ".velmora_manifest.json");
  // The link's target is a valid manifest, so the empty result comes from the link and not from
  // the content.
  EXPECT_EQ(read_local_manifest(dir / "pack"), VelmoraManifest{});

  // The link has to go first, or the size checks below would read empty because of it.
  std::filesystem::remove(dir / "pack" / ".velmora_manifest.json");
  std::string padded = manifest_text(sample());
  padded.append(16 * 1024 * 1024, ' ');  // white space is allowed after the value
  test::write_text(dir / "pack" / ".velmora_manifest.json", padded);
  EXPECT_EQ(read_local_manifest(dir / "pack"), VelmoraManifest{});
  // Cuts only trailing spaces, leaving exactly 16,777,216 bytes. That size is still read, so the
  // limit is inclusive; the earlier text exceeded it by the manifest's own length.
  padded.resize(16 * 1024 * 1024);
  test::write_text(dir / "pack" / ".velmora_manifest.json", padded);
  EXPECT_EQ(read_local_manifest(dir / "pack"), sample());
}

TEST(Manifest, ItemFromEntry) {
  const ModpackContentItem full = item_from_manifest_entry(sample().entries[0]);
  EXPECT_EQ(full,
            (ModpackContentItem{"id-1", "Sodium \"É\"", std::nullopt, "https://cdn.example/s.png", "mod",
                                "mods/sodium.jar", "0.5.8", "velmora", std::nullopt, std::nullopt}));

  // With no name, type or id in the entry, the title falls back to the path and the type to "mod".
  // The id is made anew on each call, 36 characters long, so two items from one entry differ.
  const VelmoraManifestEntry bare{"mods/x.jar", "x", "item"};
  const ModpackContentItem first = item_from_manifest_entry(bare);
  const ModpackContentItem second = item_from_manifest_entry(bare);
  EXPECT_EQ(first.title, "mods/x.jar");
  EXPECT_EQ(first.project_type, "mod");
  EXPECT_EQ(first.id.size(), 36u);
  EXPECT_NE(first.id, second.id);
}

}  // namespace
}  // namespace velmora::modpacks::sharing
