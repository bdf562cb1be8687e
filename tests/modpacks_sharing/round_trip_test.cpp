// Publish, install, change on both sides, publish again and update, all on
// one fake service.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "fake_github.h"
#include "modpacks/sharing/manifest.h"
#include "modpacks/sharing/publish.h"
#include "modpacks/sharing/search_install.h"
#include "modpacks/sharing/update.h"
#include "platform/crypto/digest.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::modpacks::sharing {
namespace {

using test::FakeGitHub;
using test::read_text;
using test::TempDir;
using test::write_text;

// Ends in the first eight characters of the `source.id` used in the round-trip test, which also
// installs from this name. Keep the two in step when either changes.
const std::string full_name = "alice/velmora-modpack-pack-0b8f2c9e";

// `exists` follows links, so a link whose target is gone counts as absent.
bool present(const std::filesystem::path& path) { return std::filesystem::exists(path); }

// An installed copy of "alice/pack" in `folder`, at release `tag` when given.
InstalledModpack installed_copy(const std::filesystem::path& folder, std::optional<std::string> tag) {
  // `items` stays empty and no manifest is written here. A test that needs either one adds it
  // after this call.
  InstalledModpack record;
  record.id = "p";
  record.mods_dir = folder.string();
  record.velmora_repo = "alice/pack";
  record.velmora_release_tag = std::move(tag);
  return record;
}

// An update whose every write is let through, with the record it leaves.
struct Updated : VelmoraUpdate {
  // Deriving from VelmoraUpdate lets a test read `files_changed` and `already_up_to_date` from the
  // same object as the resulting record.
  InstalledModpack modpack;
};

// `record`'s folder lies below `data`'s "modpacks".
Result<Updated> update(const services::Services& services, const std::filesystem::path& data,
                       const InstalledModpack& record) {
  // The callback runs each write at once on the caller's stack, so the folder can be inspected as
  // soon as this helper returns.
  auto update = update_velmora_modpack(services, data, record, [](const std::function<void()>& write) {
    write();
    return true;
  });
  if (!update) return std::unexpected(update.error());
  // In aggregate initialization the base class comes first: `*update` fills the VelmoraUpdate
  // part, then `record` is copied into `modpack`.
  Updated updated{*update, record};
  // Changes go to the copy, so the caller's record keeps its earlier state. The round-trip test
  // relies on this when it passes `*installed` to two updates in a row.
  update->apply_to(updated.modpack);
  return updated;
}

// Takes the record by value: `source` stays as it was before publication, while the returned copy
// carries what the publication recorded into the next publish.
InstalledModpack published(InstalledModpack record, const Publication& publication) {
  publication.apply_to(record);
  return record;
}

// Ids come out in record order with duplicates kept, so comparing the result checks order and
// count as well as membership.
std::vector<std::string> item_ids(const InstalledModpack& record) {
  std::vector<std::string> ids;
  for (const auto& item : record.items) ids.push_back(item.id);
  return ids;
}

// `origin` is the publisher's folder and `copy` the installed one, both under one data folder. The
// stages build on each other: the first manifest is the base the update compares with, so publish,
// install, edit and update must stay in this order.
TEST(SharedModpackRoundTrip, UpdateKeepsTheUsersFilesAndFollowsTheRelease) {
  FakeGitHub github;
  github.serve_publishing("alice", full_name);
  TempDir dir;
  const auto origin = dir / "modpacks" / "origin";
  InstalledModpack source;
  source.id = "0b8f2c9e-0000-4000-8000-000000000000";
  source.title = "Pack";
  source.game_version = "1.20.1";
  source.loader = "fabric";
  source.mods_dir = origin.string();
  // Items give bare file names while the files stand under "mods/". The ids checked after the
  // update show that publishing still ties each item to its file.
  source.items = {{"item-a", "A", std::nullopt, std::nullopt, "mod", "a.jar", "1", "modrinth"},
                  {"item-b", "B", std::nullopt, std::nullopt, "mod", "b.jar", "1", "modrinth"}};
  write_text(origin / "mods/a.jar", "A1");
  write_text(origin / "mods/b.jar", "B1");
  write_text(origin / "config/c.toml", "c=1");
  // This file has no item of its own, yet it is published with the folder and can be edited by the
  // user later.
  write_text(origin / "options.txt", "fov=70");

  auto r1 = publish_to_github(github.services(), dir.path(), source, "token");
  ASSERT_TRUE(r1) << r1.error().text();

  modpacks::UnfinishedModpacks unfinished(dir.path());
  auto installed = install_velmora_modpack(github.services(), unfinished, {full_name, "Pack", std::nullopt});
  ASSERT_TRUE(installed) << installed.error().text();
  const std::filesystem::path copy(installed->mods_dir);
  // Publishing leaves a manifest in the publisher's folder, and the installed copy must hold the
  // same bytes.
  EXPECT_EQ(read_text(copy / ".velmora_manifest.json"), read_text(origin / ".velmora_manifest.json"));
  EXPECT_EQ(read_text(copy / "mods/b.jar"), "B1");

  // Asked before anything new is published: nothing to download.
  const std::size_t downloads_before = github.downloads.request_count();
  auto same = update(github.services(), dir.path(), *installed);
  ASSERT_TRUE(same) << same.error().text();
  EXPECT_TRUE(same->already_up_to_date);
  // When nothing changed the outcome is the status alone, without a file count or a record.
  EXPECT_EQ(json::compact(outcome_value(*same, *installed)), R"({"status":"already_up_to_date"})");
  EXPECT_EQ(github.downloads.request_count(), downloads_before);

  // The user edits one file and adds one; the publisher changes one, drops
  // one, adds one.
  write_text(copy / "options.txt", "fov=110");
  write_text(copy / "mods/mine.jar", "MINE");
  write_text(origin / "config/c.toml", "c=2");
  std::filesystem::remove(origin / "mods/b.jar");
  write_text(origin / "mods/d.jar", "D1");
  // Starts from the record as the first publication left it. The items are then set by hand to
  // match the disk: item-b goes with b.jar and item-d comes with d.jar.
  InstalledModpack next = published(source, *r1);
  next.items = {source.items[0],
                {"item-d", "D", std::nullopt, std::nullopt, "mod", "d.jar", "1", "modrinth"}};
  auto r2 = publish_to_github(github.services(), dir.path(), next, "token");
  ASSERT_TRUE(r2) << r2.error().text();
  // The tag is the game version followed by the publication's number: "1.20.1" and 2.
  EXPECT_EQ(r2->release_tag, "1.20.1-2");

  auto updated = update(github.services(), dir.path(), *installed);
  ASSERT_TRUE(updated) << updated.error().text();
  EXPECT_FALSE(updated->already_up_to_date);
  // a.jar and options.txt have the same published content in both releases and are not counted.
  // The manifest is rewritten too, as checked below, but stays out of the count.
  EXPECT_EQ(updated->files_changed, 3u);  // c.toml and d.jar written, b.jar removed
  EXPECT_EQ(read_text(copy / "config/c.toml"), "c=2");
  EXPECT_EQ(read_text(copy / "mods/d.jar"), "D1");
  EXPECT_FALSE(present(copy / "mods/b.jar"));
  EXPECT_EQ(read_text(copy / "options.txt"), "fov=110");
  EXPECT_EQ(read_text(copy / "mods/mine.jar"), "MINE");
  EXPECT_EQ(item_ids(updated->modpack), (std::vector<std::string>{"item-a", "item-d"}));
  EXPECT_EQ(updated->modpack.velmora_release_tag, "1.20.1-2");
  // An update moves the release tag but leaves the version number at its installed value, so code
  // must not take one for the other.
  EXPECT_EQ(updated->modpack.version_number, installed->version_number);
  EXPECT_EQ(read_text(copy / ".velmora_manifest.json"), read_text(origin / ".velmora_manifest.json"));
  const json::Value outcome = outcome_value(*updated, updated->modpack);
  EXPECT_EQ(outcome["status"], "updated");
  EXPECT_EQ(outcome["files_changed"], 3);
  EXPECT_EQ(outcome["modpack"]["velmora_release_tag"], "1.20.1-2");

  const std::size_t downloads_after = github.downloads.request_count();
  // Needs the record the update produced, with its new tag; `*installed` still holds the earlier
  // one.
  auto again = update(github.services(), dir.path(), updated->modpack);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->already_up_to_date);
  EXPECT_EQ(github.downloads.request_count(), downloads_after);
}

// The release's manifest is empty, so every local entry counts as dropped. The four entries then
// differ in one thing each: edited since install, unchanged, missing from disk, or outside the
// folder.
TEST(SharedModpackUpdate, DroppedFilesGoOnlyWhenUnchangedAndInside) {
  FakeGitHub github;
  TempDir dir;
  const auto folder = dir / "modpacks/pack";
  write_text(folder / "kept-edited.txt", "edited by the user");
  write_text(folder / "gone.txt", "old");
  write_text(dir / "outside.txt", "outside");
  VelmoraManifest local;
  // From modpacks/pack, "../../outside.txt" resolves to the outside.txt written above. Its digest
  // matches, so the content check would allow removal and the path alone has to prevent it.
  // unreadable.txt was never created.
  local.entries = {{"kept-edited.txt", crypto::sha256_hex("original"), "item", "item-k"},
                   {"gone.txt", crypto::sha256_hex("old"), "item", "item-g"},
                   {"unreadable.txt", crypto::sha256_hex("x"), "override"},
                   {"../../outside.txt", crypto::sha256_hex("outside"), "override"}};
  ASSERT_TRUE(write_local_manifest(folder, local));
  InstalledModpack record = installed_copy(folder, std::nullopt);
  record.items = {
      {"item-k", "K", std::nullopt, std::nullopt, "mod", "kept-edited.txt", std::nullopt, "velmora"},
      {"item-g", "G", std::nullopt, std::nullopt, "mod", "gone.txt", std::nullopt, "velmora"}};
  VelmoraManifest remote;
  std::vector<test::ZipEntry> entries = {{"manifest.json", manifest_text(remote)}};
  github.add_release("alice/pack", {"t2", std::nullopt, {{1, "modpack.zip", test::build_zip(entries)}}});

  auto updated = update(github.services(), dir.path(), record);
  ASSERT_TRUE(updated) << updated.error().text();
  // gone.txt is the one removal; a dropped entry with no file on disk adds nothing.
  EXPECT_EQ(updated->files_changed, 1u);
  EXPECT_FALSE(present(folder / "gone.txt"));
  EXPECT_EQ(read_text(folder / "kept-edited.txt"), "edited by the user");
  EXPECT_EQ(read_text(dir / "outside.txt"), "outside");
  // An item follows its file: item-k stays because the edited file was kept, item-g leaves with
  // gone.txt.
  EXPECT_EQ(item_ids(updated->modpack), (std::vector<std::string>{"item-k"}));
  // The new manifest replaces the old one even though kept-edited.txt remains, so that file is no
  // longer listed, just like one the user added.
  EXPECT_EQ(read_local_manifest(folder), remote);
}

// With a local manifest that cannot be parsed there is no base to compare with, so the release's
// content replaces the user's a.jar.
TEST(SharedModpackUpdate, ChangedEntriesWithoutALocalManifest) {
  FakeGitHub github;
  TempDir dir;
  const auto folder = dir / "modpacks/pack";
  write_text(folder / "mods/a.jar", "user's own copy");
  write_text(folder / ".velmora_manifest.json", "not a manifest");
  InstalledModpack record = installed_copy(folder, "t1");
  record.items = {{"item-a", "Old A", std::nullopt, std::nullopt, "mod", "mods/a.jar", std::nullopt,
                   "velmora", "required", "optional"}};
  VelmoraManifest remote;
  // absent.jar is listed but not in the archive. "../evil.txt" is in both with a matching digest,
  // so its path is the sole ground for refusing it; it would land in modpacks/evil.txt, which is
  // checked below.
  remote.entries = {{"mods/a.jar", crypto::sha256_hex("A2"), "item", "item-a", "A"},
                    {"mods/absent.jar", crypto::sha256_hex("X"), "item"},
                    {"../evil.txt", crypto::sha256_hex("evil"), "override"}};
  github.add_release(
      "alice/pack",
      {"t2",
       std::nullopt,
       {{1, "modpack.zip",
         test::build_zip(
             {{"mods/a.jar", "A2"}, {"../evil.txt", "evil"}, {"manifest.json", manifest_text(remote)}})}}});

  auto updated = update(github.services(), dir.path(), record);
  ASSERT_TRUE(updated) << updated.error().text();
  EXPECT_EQ(updated->files_changed,
            1u);  // only a.jar: the absent file is not counted, the escaping one not written
  EXPECT_EQ(read_text(folder / "mods/a.jar"), "A2");
  EXPECT_FALSE(present(folder / "mods/absent.jar"));
  EXPECT_FALSE(present(dir / "modpacks/evil.txt"));
  // Items come from the entries of kind "item", whether or not a file was written: absent.jar gets
  // one, the override does not.
  ASSERT_EQ(updated->modpack.items.size(), 2u);
  // Replaced in place from the entry alone: the old sides are not carried over.
  EXPECT_EQ(updated->modpack.items[0], (ModpackContentItem{"item-a", "A", std::nullopt, std::nullopt, "mod",
                                                           "mods/a.jar", std::nullopt, "velmora"}));
  EXPECT_EQ(updated->modpack.items[1].filename, "mods/absent.jar");
  // The release's manifest is stored whole, including the entries that were not written.
  EXPECT_EQ(read_local_manifest(folder), remote);
  // The archive was read from a temporary file beside the folder, gone now.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "modpacks"),
                          std::filesystem::directory_iterator()),
            1);
}

// One case would write through the link and the other would delete through it; both must stop with
// an error.
TEST(SharedModpackUpdate, AStepThatIsALinkFailsWithTheDiskTextAndNothingGoesThroughIt) {
  struct Case {
    std::string name;
    // Manifest in the folder before the update; an entry here that `remote` lacks is a file to
    // remove.
    VelmoraManifest local;
    VelmoraManifest remote;
    std::vector<test::ZipEntry> files;
  };
  const std::vector<Case> cases{
      {"written", {}, {1, {{"mods/new.jar", crypto::sha256_hex("N"), "override"}}}, {{"mods/new.jar", "N"}}},
      {"removed", {1, {{"mods/f.txt", crypto::sha256_hex("f"), "override"}}}, {}, {}},
  };
  for (const Case& c : cases) {
    FakeGitHub github;
    TempDir dir;
    const auto folder = dir / "modpacks/pack";
    write_text(dir / "elsewhere/f.txt", "f");
    std::filesystem::create_directories(folder);
    // Makes elsewhere/f.txt reachable as mods/f.txt. Its content matches the digest in the
    // "removed" case, so following the link would delete it.
    std::filesystem::create_directory_symlink(dir / "elsewhere", folder / "mods");
    ASSERT_TRUE(write_local_manifest(folder, c.local));
    InstalledModpack record;
    record.id = "p";
    record.mods_dir = folder.string();
    record.velmora_repo = "alice/pack";
    std::vector<test::ZipEntry> entries = c.files;
    entries.push_back({"manifest.json", manifest_text(c.remote)});
    github.add_release("alice/pack", {"t2", std::nullopt, {{1, "modpack.zip", test::build_zip(entries)}}});

    auto updated = update(github.services(), dir.path(), record);
    ASSERT_FALSE(updated) << c.name;
    EXPECT_TRUE(updated.error().text().starts_with("erreur disque: "))
        << c.name << ": " << updated.error().text();
    EXPECT_EQ(read_text(dir / "elsewhere/f.txt"), "f") << c.name;
    EXPECT_FALSE(present(dir / "elsewhere/new.jar")) << c.name;
    // A failed update keeps the old manifest, so a later attempt compares against the same base.
    EXPECT_EQ(read_local_manifest(folder), c.local) << c.name;
  }
}

TEST(SharedModpackUpdate, AFolderOutsideTheModpacksFolderIsRefusedBeforeTheDownload) {
  FakeGitHub github;
  TempDir dir;
  write_text(dir / "elsewhere/f.txt", "f");
  InstalledModpack record;
  record.id = "p";
  record.mods_dir = (dir / "elsewhere").string();
  record.velmora_repo = "alice/pack";
  // The content is not a zip archive, but it does not matter: the folder is checked first, and the
  // request count below proves that no download was made.
  github.add_release("alice/pack", {"t2", std::nullopt, {{1, "modpack.zip", "never fetched"}}});
  auto updated = update(github.services(), dir.path(), record);
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().text(), "erreur disque: le dossier du modpack \"" + record.mods_dir +
                                        "\" n'est pas dans le dossier des modpacks \"" +
                                        (dir / "modpacks").string() + "\"");
  EXPECT_EQ(github.downloads.request_count(), 0u);
}

// An update downloads the same way: an endless asset stops past its
// announced size, and nothing is written or left behind.
TEST(SharedModpackUpdate, AnEndlessAssetStopsPastItsAnnouncedSize) {
  FakeGitHub github;
  TempDir dir;
  const auto folder = dir / "modpacks/pack";
  write_text(folder / "mods/a.jar", "A1");
  // The final `true` makes the fake repeat the content without end, while 200000 remains the
  // announced size.
  github.add_release("alice/pack",
                     {"t2", std::nullopt, {{1, "modpack.zip", std::string(200000, 'e'), true}}});
  auto updated = update(github.services(), dir.path(), installed_copy(folder, "t1"));
  ASSERT_FALSE(updated);
  EXPECT_TRUE(updated.error().text().starts_with("erreur réseau: taille inattendue pour "))
      << updated.error().text();
  // The announced size is matched exactly; the received count after it is left open.
  EXPECT_NE(updated.error().text().find(" (attendue 200000 octets, reçue "), std::string::npos);
  EXPECT_EQ(read_text(folder / "mods/a.jar"), "A1");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "modpacks"),
                          std::filesystem::directory_iterator()),
            1);  // the folder alone: no scratch file
}

}  // namespace
}  // namespace velmora::modpacks::sharing
