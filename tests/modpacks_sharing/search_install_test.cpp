/*
 * Checks searching for shared modpacks and installing one, against a fake GitHub that records the
 * requests it gets. The search tests compare the query sent and the results read from canned
 * replies. Most install tests build an archive from a manifest and files, offer it as a release
 * asset, install it into a temporary data folder, then read back the record and the disk. Failures
 * may come before the new folder exists or while it is being filled, and either way "modpacks"
 * must end up with nothing in it. The last test unpacks straight into a prepared folder, without a
 * download.
 */
#include "modpacks/sharing/search_install.h"

#include <gtest/gtest.h>

#include "fake_github.h"
#include "modpacks/sharing/manifest.h"
#include "platform/crypto/digest.h"
#include "support/descriptor_limit.h"
#include "support/temp_dir.h"
#include "support/unplaceable_names.h"
#include "support/zip_builder.h"

namespace velmora::modpacks::sharing {
namespace {

using test::FakeGitHub;
using test::Reply;

// An install into `data`, its new folder a run's own until its record is stored.
Result<InstalledModpack> install_into(const services::Services& services, const std::filesystem::path& data,
                                      const InstallRequest& request) {
  // Destroyed on return, before the caller looks at the disk. A successful install's folder must
  // outlive it, and a failed one's must be gone by then.
  modpacks::UnfinishedModpacks unfinished(data);
  return install_velmora_modpack(services, unfinished, request);
}
using test::TempDir;

TEST(Search, QueryTextAndResults) {
  FakeGitHub github;
  // The first result has a null description and the second a null avatar, because the two are
  // turned into different values below.
  github.api.get("/search/repositories", Reply{200, R"({"total_count":2,"incomplete_results":false,"items":[
      {"name":"velmora-modpack-a","full_name":"ann/velmora-modpack-a","description":null,"stargazers_count":7,
       "owner":{"login":"ann","avatar_url":"https://avatars.example/ann"}},
      {"name":"b","full_name":"bob/b","description":"Un pack","stargazers_count":0,"owner":{"login":"bob","avatar_url":null}}]})"});
  struct Case {
    std::string query;
    std::string sent;
  };
  // The text is joined with spaces, sent as "+", and is not trimmed: " create " gives
  // "++create++", one plus from the join and one from its own space on each side. A blank query
  // drops the text and the name and description filter altogether.
  const Case cases[] = {
      {"", "q=topic%3Avelmora-launcher-modpack&per_page=20"},
      {" \t ", "q=topic%3Avelmora-launcher-modpack&per_page=20"},
      {"create", "q=topic%3Avelmora-launcher-modpack+create+in%3Aname%2Cdescription&per_page=20"},
      {" create ", "q=topic%3Avelmora-launcher-modpack++create++in%3Aname%2Cdescription&per_page=20"},
  };
  for (const Case& c : cases) {
    // Without this the request list would grow with each case, and `requests[0]` would stay the
    // first case's request.
    github.api.clear_requests();
    auto results = search_velmora_modpacks(github.services(), c.query);
    ASSERT_TRUE(results) << results.error().text();
    const auto requests = github.api.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, c.sent) << "[" << c.query << "]";
    // An empty value stands for a header that was not sent: searching needs no token.
    EXPECT_EQ(requests[0].header("authorization"), "");
    EXPECT_EQ(requests[0].header("accept"), "application/vnd.github+json");
    EXPECT_EQ(requests[0].header("user-agent"), "velmora-launcher");
  }
  auto results = search_velmora_modpacks(github.services(), "");
  ASSERT_TRUE(results);
  // Results keep the order of the reply. A null description becomes an empty string while a null
  // avatar stays null, and the star count is given as `downloads`.
  EXPECT_EQ(
      json::compact(json::write_as(*results)),
      R"([{"project_id":"ann/velmora-modpack-a","title":"velmora-modpack-a","description":"","icon_url":"https://avatars.example/ann","author":"ann","downloads":7},)"
      R"({"project_id":"bob/b","title":"b","description":"Un pack","icon_url":null,"author":"bob","downloads":0}])");
}

// Each new reply for the same path takes the place of the one before, so a search must run before
// the next reply is set.
TEST(Search, FailuresAndEmptyPage) {
  FakeGitHub github;
  github.api.get("/search/repositories", Reply{422, R"({"message":"Validation Failed"})"});
  EXPECT_EQ(search_velmora_modpacks(github.services(), "x").error().text(),
            R"(l'API GitHub a renvoyé une erreur (code 422): {"message":"Validation Failed"})");
  // A successful status is not enough: a body without "items" is a decoding error, not an empty
  // result.
  github.api.get("/search/repositories", Reply{200, R"({"total_count":0})"});
  EXPECT_EQ(search_velmora_modpacks(github.services(), "x").error().text(),
            "erreur réseau: error decoding response body");
  github.api.get("/search/repositories", Reply{200, R"({"items":[]})"});
  EXPECT_TRUE(search_velmora_modpacks(github.services(), "x")->empty());
}

// Manifest and files are kept apart so that a test can make them disagree, with a file that is not
// listed or an entry that has no file.
struct Pack {
  VelmoraManifest manifest;
  std::vector<test::ZipEntry> files;
  // The manifest is turned into text at the time of the call and placed after the files, so later
  // changes to the pack need a new archive.
  std::string zip() const {
    std::vector<test::ZipEntry> entries = files;
    entries.push_back({"manifest.json", manifest_text(manifest)});
    return test::build_zip(entries);
  }
};

// Covers the ways an entry and a file can fail to match: unlisted.txt is only in the archive,
// missing.zip only in the manifest, and two paths are in both but point outside the folder.
Pack sample_pack() {
  Pack pack;
  pack.files = {{"mods/sodium.jar", "SODIUM"},
                {"config/a.toml", "a=1"},
                {"unlisted.txt", "never written"},
                {"../escape.txt", "out"},
                {"/abs.txt", "abs"}};
  // missing.zip has no bytes to compare, so its digest can be a dummy. The two outside paths carry
  // correct digests, which leaves their paths as the reason not to write them.
  pack.manifest.entries = {
      {"mods/sodium.jar", crypto::sha256_hex("SODIUM"), "item", "item-1", "Sodium", "Rapide", std::nullopt,
       "mod", "0.5"},
      {"config/a.toml", crypto::sha256_hex("a=1"), "override"},
      {"shaderpacks/missing.zip", "0", "item"},
      {"../escape.txt", crypto::sha256_hex("out"), "item", "item-esc"},
      {"/abs.txt", crypto::sha256_hex("abs"), "override"},
  };
  return pack;
}

TEST(Install, WritesListedFilesAndItemsAndKeepsTheManifest) {
  TempDir data;
  FakeGitHub github;
  const Pack pack = sample_pack();
  // Asset 5 has the wrong name, and 6 and 7 share the right one. The first match must win, as the
  // "/6/" in the fetched path confirms.
  github.add_release("ann/pack",
                     {"1.20.1-2",
                      R"({"game_version":"1.20.1","loader":"fabric","loader_version":"0.15","item_count":3})",
                      {{5, "other.zip", "x"}, {6, "modpack.zip", pack.zip()}, {7, "modpack.zip", "second"}}});
  const auto root = data / "modpacks";
  auto record = install_into(github.services(), data.path(), {"ann/pack", "Le pack", "https://icon"});
  ASSERT_TRUE(record) << record.error().text();

  const std::filesystem::path folder = root / record->id;
  EXPECT_EQ(record->mods_dir, folder.string());
  EXPECT_EQ(test::read_text(folder / "mods/sodium.jar"), "SODIUM");
  EXPECT_EQ(test::read_text(folder / "config/a.toml"), "a=1");
  // The parent folder of a listed file is created even when the archive lacks the file itself.
  EXPECT_TRUE(std::filesystem::is_directory(folder / "shaderpacks"));
  EXPECT_FALSE(std::filesystem::exists(folder / "shaderpacks/missing.zip"));
  EXPECT_FALSE(std::filesystem::exists(folder / "unlisted.txt"));
  // From modpacks/<id>, "../escape.txt" would land directly in modpacks. The next line looks one
  // level higher as well.
  EXPECT_FALSE(std::filesystem::exists(root / "escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(data / "escape.txt"));
  EXPECT_FALSE(std::filesystem::exists("/abs.txt"));
  // The manifest is kept word for word, including the entries that were not written, since an
  // update compares against it.
  EXPECT_EQ(test::read_text(folder / ".velmora_manifest.json"), manifest_text(pack.manifest));
  // Only the modpack folder is left beside nothing: the downloaded archive is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), std::filesystem::directory_iterator()),
            1);

  // The length of a UUID in text form: 32 digits and four hyphens.
  EXPECT_EQ(record->id.size(), 36u);
  // For a shared modpack this field holds the repository's full name.
  EXPECT_EQ(record->modrinth_project_id, "ann/pack");
  EXPECT_EQ(record->title, "Le pack");
  EXPECT_EQ(record->icon_url, "https://icon");
  // At install the version number is the release tag.
  EXPECT_EQ(record->version_number, "1.20.1-2");
  EXPECT_EQ(record->game_version, "1.20.1");
  EXPECT_EQ(record->loader, "fabric");
  EXPECT_EQ(record->loader_version, "0.15");
  EXPECT_EQ(record->source, "velmora");
  EXPECT_EQ(record->velmora_repo, "ann/pack");
  EXPECT_EQ(record->velmora_release_tag, "1.20.1-2");
  EXPECT_EQ(record->velmora_is_publisher, false);
  // One item per entry of kind "item", in manifest order, written or not: sodium.jar, missing.zip
  // and the escaping path. The two overrides give none.
  ASSERT_EQ(record->items.size(), 3u);
  EXPECT_EQ(record->items[0],
            (ModpackContentItem{"item-1", "Sodium", "Rapide", std::nullopt, "mod", "mods/sodium.jar", "0.5",
                                "velmora", std::nullopt, std::nullopt}));
  EXPECT_EQ(record->items[1].filename, "shaderpacks/missing.zip");
  EXPECT_EQ(record->items[2].id, "item-esc");

  const auto fetched = github.downloads.requests();
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0].path, "/ann/pack/releases/download/1.20.1-2/6/modpack.zip");
  EXPECT_EQ(fetched[0].header("authorization"), "");
}

// A release text that is not a JSON summary does not stop the install; the version and loader fall
// back to fixed French words, and the loader version stays empty.
TEST(Install, NoSummaryGivesUnknownVersionAndLoader) {
  TempDir data;
  FakeGitHub github;
  Pack pack;
  github.add_release("ann/pack", {"t1", "notes en prose", {{1, "modpack.zip", pack.zip()}}});
  auto record = install_into(github.services(), data.path(), {"ann/pack", "P", std::nullopt});
  ASSERT_TRUE(record) << record.error().text();
  EXPECT_EQ(record->game_version, "inconnue");
  EXPECT_EQ(record->loader, "inconnu");
  EXPECT_FALSE(record->loader_version);
  EXPECT_FALSE(record->icon_url);
  EXPECT_TRUE(record->items.empty());
}

// The cases share one data folder, so whatever a failed install left behind would add up and show
// in the count at the end.
TEST(Install, Failures) {
  TempDir data;
  FakeGitHub github;
  // Neither name is accepted: the asset name must match "modpack.zip" in full and in case.
  github.add_release("ann/noasset",
                     {"t", std::nullopt, {{1, "Modpack.zip", "x"}, {2, "modpack.zip.sha256", "y"}}});
  // The download itself succeeds here; the content is found not to be an archive when it is
  // opened.
  github.add_release("ann/errorpage", {"t", std::nullopt, {{1, "modpack.zip", "<html>rate limited</html>"}}});
  github.add_release("ann/nomanifest",
                     {"t", std::nullopt, {{1, "modpack.zip", test::build_zip({{"a", "b"}})}}});
  // Sent again and again past the size the release announces for it.
  github.add_release("ann/endless",
                     {"t", std::nullopt, {{1, "modpack.zip", std::string(300000, 'e'), true}}});
  // A 1 MB archive whose manifest honestly unpacks to a gibibyte of white space.
  github.add_release(
      "ann/huge",
      {"t",
       std::nullopt,
       {{1, "modpack.zip", test::build_zip({{"manifest.json", "{}", 8, std::uint64_t{1} << 30}})}}});
  struct Case {
    const char* repo;
    // Compared as a prefix, because some messages go on with details that are not fixed here, such
    // as the number of bytes received.
    std::string text;
  };
  // One message covers three causes: no such repository, no published release, or no asset of the
  // right name.
  const std::string not_found = "dépôt Velmora introuvable, sans Release publiée, ou sans modpack.zip";
  const Case cases[] = {
      {"ann/unknown", not_found},  // the fake answers 404 for a repository it does not know
      {"ann/noasset", not_found},
      {"../x", not_found},
      {"ann/errorpage", "archive Velmora invalide: archive illisible: "},
      {"ann/nomanifest", "archive Velmora invalide: manifest.json manquant dans l'archive"},
      {"ann/endless", "erreur réseau: taille inattendue pour " + github.downloads.url() +
                          "/ann/endless/releases/download/t/1/modpack.zip (attendue 300000 octets, reçue "},
      {"ann/huge",
       "archive Velmora invalide: entrée \"manifest.json\" trop volumineuse (plus de 16777216 octets)"},
  };
  for (const Case& c : cases) {
    auto record = install_into(github.services(), data.path(), {c.repo, "P", std::nullopt});
    ASSERT_FALSE(record) << c.repo;
    EXPECT_TRUE(record.error().text().starts_with(c.text)) << c.repo << ": " << record.error().text();
  }
  // Nothing is left of the failed installs: no folder, no downloaded archive.
  std::error_code ignored;
  // With an error code passed in, a folder that does not exist gives an end iterator instead of an
  // exception, so it counts as 0 just like an empty one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data / "modpacks", ignored),
                          std::filesystem::directory_iterator()),
            0);
}

// Failures met once the new folder is made, while its files are written:
// the folder goes with what was written in it.
TEST(Install, FailuresAfterTheFolderIsMadeLeaveNothing) {
  TempDir data;
  FakeGitHub github;
  Pack blocked;  // "a" written as a file, then needed as the folder of "a/b"
  blocked.files = {{"a", "file"}, {"a/b", "below"}};
  // The order matters: "a" has to be written as a file first for "a/b" to find its parent folder
  // blocked.
  blocked.manifest.entries = {{"a", crypto::sha256_hex("file"), "override"},
                              {"a/b", crypto::sha256_hex("below"), "override"}};
  github.add_release("ann/blocked", {"t", std::nullopt, {{1, "modpack.zip", blocked.zip()}}});
  Pack damaged;
  // The small intact file comes first, so something has already been written when the damaged one
  // fails and the cleanup has real work to do.
  damaged.files = {{"config/a.toml", "a=1"}, {"config/big.toml", std::string(4096, 'a')}};
  damaged.manifest.entries = {{"config/a.toml", crypto::sha256_hex("a=1"), "override"},
                              {"config/big.toml", crypto::sha256_hex(std::string(4096, 'a')), "override"}};
  std::string damaged_zip = damaged.zip();
  // Flips bits in one byte of the packed data after the archive is built. The manifest and the
  // archive's directory stay readable, so the damage shows only when this entry is unpacked.
  damaged_zip[test::entry_data_offset(damaged_zip, "config/big.toml")] ^= 0x5A;
  github.add_release("ann/damaged", {"t", std::nullopt, {{1, "modpack.zip", damaged_zip}}});

  for (const char* repo : {"ann/blocked", "ann/damaged"}) {
    auto record = install_into(github.services(), data.path(), {repo, "P", std::nullopt});
    ASSERT_FALSE(record) << repo;
    EXPECT_TRUE(record.error().text().starts_with("erreur disque: "))
        << repo << ": " << record.error().text();
    // `is_empty` throws for a missing path, so "modpacks" itself has to remain while the new
    // folder inside it goes.
    EXPECT_TRUE(std::filesystem::is_empty(data / "modpacks")) << repo;
  }
}

// A manifest path 8,000 folders deep, or with a step past 255 bytes (which no
// folder can hold), is refused before anything is written, even after
// entries that fit.
TEST(Install, APathThatCannotBePlacedIsRefusedBeforeAnythingIsWritten) {
  for (const auto& c : test::unplaceable_names("")) {
    TempDir data;
    FakeGitHub github;
    Pack pack;
    pack.files = {{"config/a.toml", "a=1"}, {c.name, "x"}};
    // The entry that fits is listed first: an install that checked each path just before writing
    // it would already have put config/a.toml on disk.
    pack.manifest.entries = {{"config/a.toml", crypto::sha256_hex("a=1"), "override"},
                             {c.name, crypto::sha256_hex("x"), "override"}};
    github.add_release("ann/deep", {"t", std::nullopt, {{1, "modpack.zip", pack.zip()}}});
    auto record = install_into(github.services(), data.path(), {"ann/deep", "P", std::nullopt});
    ASSERT_FALSE(record) << c.label;
    // The error blames the archive, not the disk, which tells a refusal made up front from a write
    // that failed.
    EXPECT_TRUE(record.error().text().starts_with("archive Velmora invalide: " + c.refusal))
        << c.label << ": " << record.error().text();
    EXPECT_TRUE(std::filesystem::is_empty(data / "modpacks")) << c.label;
  }
}

// The files are written one at a time: an archive of 200 folders installs
// under a limit of 64 open descriptors.
TEST(Install, MoreFoldersThanOpenDescriptors) {
  TempDir data;
  FakeGitHub github;
  Pack pack;
  // Each file gets a folder of its own, so keeping one descriptor open per folder would need 200,
  // far beyond the limit of 64.
  for (int i = 0; i < 200; ++i) {
    const std::string path = "config/mod" + std::to_string(i) + "/settings.toml";
    pack.files.push_back({path, std::to_string(i)});
    pack.manifest.entries.push_back({path, crypto::sha256_hex(std::to_string(i)), "override"});
  }
  github.add_release("ann/many", {"t", std::nullopt, {{1, "modpack.zip", pack.zip()}}});
  // Set after the archive is built and offered, so the limit bears on the install and not on the
  // preparation.
  const test::DescriptorLimit limit(64);
  auto record = install_into(github.services(), data.path(), {"ann/many", "P", std::nullopt});
  ASSERT_TRUE(record) << record.error().text();
  // The last folder of the loop, holding its own index as content, shows that the run got to the
  // end.
  EXPECT_EQ(test::read_text(std::filesystem::path(record->mods_dir) / "config/mod199/settings.toml"), "199");
}

// A link standing at "mods" in the folder unpacked into is never followed.
TEST(Install, UnpackingWritesNothingThroughALink) {
  TempDir data;
  const std::filesystem::path folder = data / "modpacks" / "pack";
  // The folder is made by hand because an install creates a new one, where no link could be
  // standing beforehand.
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(data / "outside");
  std::filesystem::create_directory_symlink(data / "outside", folder / "mods");
  // Its first entry is mods/sodium.jar, so unpacking meets the link at "mods" straight away.
  const Pack pack = sample_pack();
  test::write_text(data / "modpack.zip", pack.zip());
  auto archive = VelmoraArchive::open(data / "modpack.zip");
  ASSERT_TRUE(archive) << archive.error().text();
  auto opened = modpacks::ModpackFolder::open(folder, data.path());
  ASSERT_TRUE(opened);
  auto items = unpack_velmora_archive(*archive, *opened);
  ASSERT_FALSE(items);
  EXPECT_TRUE(items.error().text().starts_with("erreur disque: ")) << items.error().text();
  // An error alone would not prove enough: sodium.jar could have been written through the link
  // before the failure.
  EXPECT_TRUE(std::filesystem::is_empty(data / "outside"));
}

}  // namespace
}  // namespace velmora::modpacks::sharing
