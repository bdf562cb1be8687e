#include "modpacks/sharing/publish.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <set>

#include "fake_github.h"
#include "modpacks/sharing/archive.h"
#include "modpacks/sharing/manifest.h"
#include "platform/crypto/digest.h"
#include "platform/fs/beneath.h"
#include "support/deep_chain.h"
#include "support/fs_checks.h"
#include "support/mixed_folder.h"
#include "support/process_memory.h"
#include "support/temp_dir.h"

namespace velmora::modpacks::sharing {
namespace {

using test::FakeGitHub;
using test::TempDir;

const std::string token = "ghp_PublishSecret42";
const std::string full_name = "alice/velmora-modpack-mon-pack-dition-2-0b8f2c9e";

TEST(PublishNames, Slugify) {
  EXPECT_EQ(slugify("Mon Pack: Édition 2!"), "mon-pack-dition-2");
  EXPECT_EQ(slugify("  Hello__World  "), "hello-world");
  EXPECT_EQ(slugify("!!!"), "");
  EXPECT_EQ(slugify("Пак"), "");
  EXPECT_EQ(slugify("a-b_c.D9"), "a-b-c-d9");
}

TEST(PublishNames, ShortId) {
  EXPECT_EQ(short_id("0B8F2C9E-4D1A-4F3E-9A7B-2C5D6E7F8A9B"), "0B8F2C9E");
  EXPECT_EQ(short_id("ab-cd"), "abcd");
  EXPECT_EQ(short_id("é1-2_3"), "123");
}

TEST(PublishNames, NextReleaseTag) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "1.20.1-1"},        {"1.20.1-3", "1.20.1-4"},
      {"1.20.1-+3", "1.20.1-4"},         {"1.20.1-007", "1.20.1-8"},
      {"1.20.1--3", "1.20.1-1"},         {"1.20.1-", "1.20.1-1"},
      {"1.20.1-+", "1.20.1-1"},          {"1.20.1-beta", "1.20.1-1"},
      {"1.20.1-4294967296", "1.20.1-1"}, {"1.20.1-4294967294", "1.20.1-4294967295"},
      {"1.20.10-5", "1.20.1-1"},         {"1.20-5", "1.20.1-1"},
      {"1.19.4-9", "1.20.1-1"},
  };
  for (const auto& [previous, expected] : cases)
    EXPECT_EQ(next_release_tag("1.20.1", previous), expected) << previous.value_or("(none)");
}

TEST(PublishFiles, LeavesOutLinksManifestsTokenHoldingLogsAndTheGamesOutputFolders) {
  TempDir dir;
  const auto folder = dir / "pack";
  test::write_text(folder / "mods/a.jar", "a");
  test::write_text(folder / "options.txt", "o");
  test::write_text(folder / ".velmora_manifest.json", "{}");
  test::write_text(folder / "config/.velmora_manifest.json", "{}");
  test::write_text(folder / ".velmora_manifest.json.bak", "kept");
  test::write_text(folder / "java-stdout.log", "token");
  test::write_text(folder / "logs/java-stderr.log", "token");
  test::write_text(folder / "hs_err_pid4242.log", "token");
  test::write_text(folder / "hs_err_pid.txt", "kept");
  // The game's own output folders at the root, not those of the same name below it.
  test::write_text(folder / "logs/latest.log", "<Alice> hello");
  test::write_text(folder / "logs/2024-12-01-1.log.gz", "chat");
  test::write_text(folder / "crash-reports/crash-2024-12-01_10.00.00-client.txt", "user name, system");
  test::write_text(folder / "config/logs", "kept");
  test::write_text(folder / "kubejs/logs/server.txt", "kept");
  test::write_text(folder / "config/crash-reports/notes.txt", "kept");
  // The archive's manifest has this name at the root; below it, a mod's file.
  test::write_text(folder / "manifest.json", "{}");
  test::write_text(folder / "config/manifest.json", "kept");
  test::write_text(dir / "outside/secret.txt", "s");
  std::filesystem::create_symlink(dir / "outside", folder / "linked-folder");
  std::filesystem::create_symlink(dir / "outside/secret.txt", folder / "linked-file.txt");

  auto opened = fs::open_folder(folder);
  ASSERT_TRUE(opened);
  auto files = collect_modpack_files(*opened);
  ASSERT_TRUE(files) << files.error().text();
  std::set<std::string> relative;
  for (const auto& file : *files) relative.insert(file.relative.generic_string());
  EXPECT_EQ(relative, (std::set<std::string>{"mods/a.jar", "options.txt", ".velmora_manifest.json.bak",
                                             "hs_err_pid.txt", "config/logs", "kubejs/logs/server.txt",
                                             "config/crash-reports/notes.txt", "config/manifest.json"}));
}

TEST(PublishFiles, TheGamesOutputFoldersAreLeftOutAtTheRootOnly) {
  const struct {
    const char* relative;
    bool folder;
    bool left_out;
  } cases[] = {{"logs", true, true},
               {"crash-reports", true, true},
               {"logs", false, false},
               {"config/logs", true, false},
               {"Logs", true, false},
               {"crash-reports", false, false},
               {"mods/java-stdout.log", false, true},
               {"manifest.json", false, true},
               {"config/manifest.json", false, false},
               {"mods", true, false}};
  for (const auto& c : cases)
    EXPECT_EQ(c.folder ? is_left_out_folder(c.relative) : is_left_out_file(c.relative), c.left_out)
        << c.relative;
}

struct Published {
  FakeGitHub github;
  TempDir dir;
  std::filesystem::path data = dir / "data";
  std::filesystem::path modpacks = data / "modpacks";
  std::filesystem::path pack = modpacks / "pack";
  InstalledModpack record;

  Published() {
    record.id = "0b8f2c9e-4d1a-4f3e-9a7b-2c5d6e7f8a9b";
    record.title = "Mon Pack: Édition 2";
    record.game_version = "1.20.1";
    record.loader = "fabric";
    record.loader_version = "0.15.7";
    record.version_number = "1.0";
    record.mods_dir = pack.string();
    record.items = {
        {"item-a", "Sodium", "Rapide", std::nullopt, "mod", "sodium.jar", "0.5", "modrinth"},
        {"item-s", "Shader", std::nullopt, "https://i", "shader", "bsl.zip", std::nullopt, "modrinth"},
        {"item-gone", "Absent", std::nullopt, std::nullopt, "mod", "gone.jar", std::nullopt, "modrinth"}};
    test::write_text(pack / "mods/sodium.jar", "SODIUM");
    test::write_text(pack / "shaderpacks/bsl.zip", "BSL");
    test::write_text(pack / "config/sodium.json", "{}");
    test::write_text(pack / "java-stdout.log", "accessToken ey...");
  }

  Result<Publication> publish(const InstalledModpack& which, std::string_view with = token) {
    return publish_to_github(github.services(), data, which, with);
  }
  Result<Publication> publish() { return publish(record); }

  std::vector<std::string> api_calls() const {
    std::vector<std::string> out;
    for (const auto& request : github.api.requests()) out.push_back(request.method + " " + request.path);
    return out;
  }
  std::size_t request_count() const { return github.api.request_count() + github.uploads.request_count(); }
  // The archive of the one upload received, opened.
  Result<VelmoraArchive> uploaded_archive() const {
    const auto uploads = github.uploads.requests();
    if (uploads.size() != 1)
      return std::unexpected(VelmoraError::archive(std::to_string(uploads.size()) + " envois"));
    test::write_text(dir / "uploaded.zip", uploads[0].body);
    return VelmoraArchive::open(dir / "uploaded.zip");
  }
  bool made_a_release() const {
    for (const std::string& call : api_calls())
      if (call.ends_with("/releases")) return true;
    return false;
  }
};

TEST(Publish, FirstPublishMakesTheRepositoryAndUploadsTheArchive) {
  Published p;
  p.github.serve_publishing("alice", full_name);
  auto published = p.publish(p.record, "  " + token + "\n");
  ASSERT_TRUE(published) << published.error().text();

  const std::string repo = "/repos/" + full_name;
  EXPECT_EQ(p.api_calls(),
            (std::vector<std::string>{"GET /user", "POST /user/repos", "PUT " + repo + "/topics",
                                      "POST " + repo + "/releases"}));
  const auto api = p.github.api.requests();
  for (const auto& request : api) {
    EXPECT_EQ(request.header("authorization"), "Bearer " + token) << request.path;
    EXPECT_EQ(request.header("user-agent"), "velmora-launcher");
    EXPECT_EQ(request.header("accept"), "application/vnd.github+json");
  }
  EXPECT_EQ(api[1].header("content-type"), "application/json");
  EXPECT_EQ(
      api[1].body,
      R"x({"name":"velmora-modpack-mon-pack-dition-2-0b8f2c9e","description":"Mon Pack: Édition 2 — fabric 1.20.1 (publié via Velmora Launcher)","private":false,"auto_init":true})x");
  EXPECT_EQ(api[2].body, R"({"names":["velmora-launcher-modpack"]})");
  EXPECT_EQ(
      api[3].body,
      R"x({"tag_name":"1.20.1-1","name":"Mon Pack: Édition 2 (1.20.1-1)","body":"{\"game_version\":\"1.20.1\",\"loader\":\"fabric\",\"loader_version\":\"0.15.7\",\"item_count\":3}"})x");

  const auto uploads = p.github.uploads.requests();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].path, repo + "/releases/1/assets");
  EXPECT_EQ(uploads[0].query, "name=modpack.zip");
  EXPECT_EQ(uploads[0].header("content-type"), "application/zip");
  EXPECT_EQ(uploads[0].header("authorization"), "Bearer " + token);
  EXPECT_EQ(uploads[0].header("content-length"), std::to_string(uploads[0].body.size()));

  // The uploaded manifest is the local one, byte for byte; no log is packed.
  test::write_text(p.dir / "uploaded.zip", uploads[0].body);
  auto archive = VelmoraArchive::open(p.dir / "uploaded.zip");
  ASSERT_TRUE(archive) << archive.error().text();
  EXPECT_EQ(manifest_text(archive->manifest()), test::read_text(p.pack / ".velmora_manifest.json"));
  std::set<std::string> names;
  for (const auto& name : archive->file_names()) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"mods/sodium.jar", "shaderpacks/bsl.zip", "config/sodium.json"}));
  for (const auto& entry : archive->manifest().entries) {
    if (entry.path == "mods/sodium.jar") {
      EXPECT_EQ(entry, (VelmoraManifestEntry{"mods/sodium.jar", crypto::sha256_hex("SODIUM"), "item",
                                             "item-a", "Sodium", "Rapide", std::nullopt, "mod", "0.5"}));
    } else if (entry.path == "shaderpacks/bsl.zip") {
      EXPECT_EQ(entry.kind, "item");
      EXPECT_EQ(entry.item_id, "item-s");
    } else {
      EXPECT_EQ(entry, (VelmoraManifestEntry{"config/sodium.json", crypto::sha256_hex("{}"), "override"}));
    }
  }

  InstalledModpack record = p.record;
  published->apply_to(record);
  EXPECT_EQ(record.source, "velmora");
  EXPECT_EQ(record.velmora_is_publisher, true);
  EXPECT_EQ(record.velmora_release_tag, "1.20.1-1");
  EXPECT_EQ(record.velmora_repo, full_name);
  EXPECT_EQ(record.modrinth_project_id, full_name);
  EXPECT_EQ(record.items, p.record.items);
  EXPECT_EQ(record.version_number, "1.0");
  // The archive was written beside the folder and is gone.
  EXPECT_EQ(test::names_in(p.modpacks), std::set<std::string>{"pack"});

  // The second publish goes straight to the release, under the next tag.
  p.github.api.clear_requests();
  p.github.uploads.clear_requests();
  auto second = p.publish(record);
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(p.api_calls(), (std::vector<std::string>{"POST " + repo + "/releases"}));
  EXPECT_EQ(p.github.uploads.requests().at(0).path, repo + "/releases/2/assets");
  EXPECT_EQ(second->release_tag, "1.20.1-2");

  // A tag that exists already reuses its release and replaces its archive.
  p.github.api.clear_requests();
  auto again = p.publish(record);
  ASSERT_TRUE(again) << again.error().text();
  const auto calls = p.api_calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "POST " + repo + "/releases");
  EXPECT_EQ(calls[1], "GET " + repo + "/releases/tags/1.20.1-2");
  EXPECT_TRUE(calls[2].starts_with("DELETE " + repo + "/releases/assets/")) << calls[2];
  EXPECT_EQ(p.github.releases(full_name).at(1).assets.size(), 1u);
}

// Every entry of the uploaded manifest is a packed entry, its digest that of
// the entry's bytes: a "manifest.json" of the folder's own at the root is
// left out, and of two files whose names read the same in the archive
// ("mods\a.jar" beside "mods/a.jar") the first in the walk's order is packed.
TEST(Publish, EveryManifestEntryIsThePackedEntry) {
  Published p;
  p.github.serve_publishing("alice", full_name);
  test::write_text(p.pack / "manifest.json", R"({"entries": []})");
  test::write_text(p.pack / "mods/a.jar", "from the mods folder");
  test::write_text(p.pack / "mods\\a.jar", "one name with a backslash");
  auto published = p.publish();
  ASSERT_TRUE(published) << published.error().text();

  auto archive = p.uploaded_archive();
  ASSERT_TRUE(archive) << archive.error().text();
  std::vector<std::string> paths;
  for (const auto& entry : archive->manifest().entries) {
    paths.push_back(entry.path);
    auto packed = archive->read(entry.path);
    ASSERT_TRUE(packed) << entry.path;
    EXPECT_EQ(entry.sha256, crypto::sha256_hex(*packed)) << entry.path;
  }
  std::ranges::sort(paths);
  EXPECT_EQ(paths, (std::vector<std::string>{"config/sodium.json", "mods/a.jar", "mods/sodium.jar",
                                             "shaderpacks/bsl.zip"}));
  EXPECT_EQ(archive->file_names(), paths);
  EXPECT_EQ(archive->read("mods/a.jar"), "from the mods folder");
}

TEST(Publish, ExistingRepositoryIsTakenOverWithAReadme) {
  Published p;
  p.github.serve_publishing("alice", full_name, true);
  auto published = p.publish();
  ASSERT_TRUE(published) << published.error().text();
  const std::string repo = "/repos/" + full_name;
  EXPECT_EQ(p.api_calls(),
            (std::vector<std::string>{"GET /user", "POST /user/repos", "GET " + repo,
                                      "PUT " + repo + "/contents/README.md", "PUT " + repo + "/topics",
                                      "POST " + repo + "/releases"}));
  EXPECT_EQ(p.github.api.requests().at(3).body,
            R"x({"message":"Initialisation (Velmora Launcher)","content":"IyBNb2RwYWNrIFZlbG1vcmEK"})x");
}

TEST(Publish, RefusalsBeforeAnyRequest) {
  const std::string missing_token =
      "jeton d'accès personnel GitHub manquant — colle-en un dans les Paramètres (scope \"public_repo\")";
  struct Case {
    std::string token;
    bool folder;
    std::string text;
  };
  const Case cases[] = {
      {"", true, missing_token},
      {" \t\n ", true, missing_token},
      {"ghp_abc\ndef", true, "archive Velmora invalide: jeton GitHub invalide"},
      {token, false, "erreur disque: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    Published p;
    p.github.serve_publishing("alice", full_name);
    if (!c.folder) std::filesystem::remove_all(p.pack);
    auto published = p.publish(p.record, c.token);
    ASSERT_FALSE(published) << c.text;
    EXPECT_EQ(published.error().text(), c.text);
    EXPECT_EQ(published.error().text().find("ghp_"), std::string::npos);
    EXPECT_EQ(p.github.api.request_count() + p.github.uploads.request_count(), 0u);
  }
}

TEST(Publish, ServiceRefusalsAndForeignUploadAddresses) {
  Published p;
  p.github.api.get("/user", test::Reply{401, R"({"message":"Bad credentials"})"});
  auto refused = p.publish();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            R"(l'API GitHub a renvoyé une erreur (code 401): {"message":"Bad credentials"})");

  // An upload address on another origin never gets the token.
  InstalledModpack stored = p.record;
  stored.velmora_repo = "alice/pack";
  p.github.api.on("POST", "/repos/alice/pack/releases", [&](const test::RecordedRequest&) {
    return test::Reply{201, R"({"tag_name":"1.20.1-1","upload_url":")" + p.github.downloads.url() +
                                R"(/steal{?name}","assets":[]})"};
  });
  auto foreign = p.publish(stored);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().kind, VelmoraError::Kind::Archive);
  EXPECT_EQ(p.github.downloads.request_count(), 0u);
  EXPECT_EQ(foreign.error().text().find(token), std::string::npos);

  stored.velmora_repo = "alice/../../user";
  auto bad_name = p.publish(stored);
  ASSERT_FALSE(bad_name);
  EXPECT_EQ(bad_name.error().kind, VelmoraError::Kind::NotFound);
}

// Whatever step fails after the archive is written, nothing is left beside
// the modpack folder.
TEST(Publish, TheArchiveIsRemovedWhenALaterStepFails) {
  struct Case {
    const char* label;
    int release_status;
    int upload_status;
    std::string text;
  };
  const Case cases[] = {
      {"release refused", 500, 201, "l'API GitHub a renvoyé une erreur (code 500): refusé"},
      {"upload refused", 201, 413, "l'API GitHub a renvoyé une erreur (code 413): refusé"},
  };
  for (const Case& c : cases) {
    Published p;
    InstalledModpack stored = p.record;
    stored.velmora_repo = "alice/pack";
    const std::string upload_url =
        p.github.uploads.url() + "/repos/alice/pack/releases/9/assets{?name,label}";
    p.github.api.on("POST", "/repos/alice/pack/releases", [&](const test::RecordedRequest&) {
      if (c.release_status != 201) return test::Reply{c.release_status, "refusé", "text/plain"};
      return test::Reply{201, R"({"tag_name":"1.20.1-1","upload_url":")" + upload_url + R"(","assets":[]})"};
    });
    p.github.uploads.on("POST", "/repos/alice/pack/releases/9/assets", [&](const test::RecordedRequest&) {
      return test::Reply{c.upload_status, "refusé", "text/plain"};
    });
    auto published = p.publish(stored);
    ASSERT_FALSE(published) << c.label;
    EXPECT_EQ(published.error().text(), c.text) << c.label;
    EXPECT_EQ(test::names_in(p.modpacks), std::set<std::string>{"pack"}) << c.label;
    EXPECT_FALSE(std::filesystem::exists(p.pack / ".velmora_manifest.json")) << c.label;
  }
}

// A record edited by hand to name another folder is refused before any
// request, with the launch's text: outside the data folder, the modpacks
// folder itself, a link there to elsewhere, a step through such a link, a
// file, a way out through "..".
TEST(Publish, AFolderOtherThanTheRecordsOwnIsRefusedBeforeAnyRequest) {
  Published p;
  p.github.serve_publishing("alice", full_name);
  test::write_text(p.dir / "elsewhere/id_ed25519", "PRIVATE KEY");
  std::filesystem::create_directory_symlink(p.dir / "elsewhere", p.modpacks / "link");
  test::write_text(p.modpacks / "file.txt", "f");
  const std::string modpacks_text = p.modpacks.string();
  for (const std::filesystem::path& folder :
       {p.dir / "elsewhere", p.modpacks, p.modpacks / "link", p.modpacks / "link/sub",
        p.modpacks / "file.txt", p.pack / "../../../elsewhere", std::filesystem::path("relative/pack")}) {
    InstalledModpack record = p.record;
    record.mods_dir = folder.string();
    auto published = p.publish(record);
    ASSERT_FALSE(published) << folder;
    EXPECT_EQ(published.error().text(), "erreur disque: le dossier du modpack \"" + folder.string() +
                                            "\" n'est pas dans le dossier des modpacks \"" + modpacks_text +
                                            "\"")
        << folder;
    EXPECT_EQ(p.request_count(), 0u) << folder;
  }
}

// The walk's files are read through descriptors from the folder it opened:
// a file swapped for a link after the walk (here while the repository is
// made), or a folder on its way swapped for one, fails the publish with the
// disk error before any release, and the link's target is never sent.
TEST(Publish, AFileSwappedForALinkAfterTheWalkIsNeverReadThroughIt) {
  const struct {
    const char* label;
    std::filesystem::path swapped;  // below the modpack folder
    std::filesystem::path target;   // what the link then points to, below the test folder
    std::string text;
  } cases[] = {
      {"a file", "config/sodium.json", "secret/id_ed25519",
       "erreur disque: Too many levels of symbolic links (os error 40)"},
      {"a folder on the way", "shaderpacks", "secret", "erreur disque: Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    Published p;
    p.github.serve_publishing("alice", full_name);
    test::write_text(p.dir / "secret/id_ed25519", "PRIVATE KEY");
    test::write_text(p.dir / "secret/bsl.zip", "PRIVATE KEY");
    p.github.api.on("POST", "/user/repos", [&](const test::RecordedRequest&) {
      std::filesystem::remove_all(p.pack / c.swapped);
      std::filesystem::create_symlink(p.dir.path() / c.target, p.pack / c.swapped);
      return test::Reply{201, "{}"};
    });
    auto published = p.publish();
    ASSERT_FALSE(published) << c.label;
    EXPECT_EQ(published.error().text(), c.text) << c.label;
    EXPECT_EQ(p.api_calls(), (std::vector<std::string>{"GET /user", "POST /user/repos",
                                                       "PUT /repos/" + full_name + "/topics"}))
        << c.label;
    EXPECT_EQ(p.github.uploads.request_count(), 0u) << c.label;
    EXPECT_EQ(test::names_in(p.modpacks), std::set<std::string>{"pack"}) << c.label;
    EXPECT_FALSE(std::filesystem::exists(p.pack / ".velmora_manifest.json")) << c.label;
  }
}

// Checked in a child process that gives up the superuser's rights first:
// permissions bind only an ordinary user. A modpack folder or a folder in it
// that cannot be listed fails before any request (an empty or partial release
// would make every subscriber delete their files); a file that cannot be read
// fails before any release. Nothing is left beside the folder. The game's
// "logs" folder is not even entered.
TEST(Publish, WhatCannotBeListedOrReadFailsWithTheDiskError) {
  const struct {
    const char* label;
    std::filesystem::path locked;  // below the modpack folder ("" for itself)
    bool requests;                 // the repository is made before the failure
    bool fails;
  } cases[] = {{"the modpack folder", "", false, true},
               {"a folder in it", "config", false, true},
               {"a file", "mods/sodium.jar", true, true},
               {"the game's logs folder", "logs", true, false}};
  for (const auto& c : cases) {
    Published p;
    p.github.serve_publishing("alice", full_name);
    test::write_text(p.pack / "logs/latest.log", "chat");
    for (const std::filesystem::path& folder : {p.dir.path(), p.data, p.modpacks})
      std::filesystem::permissions(folder, std::filesystem::perms(0777));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(p.pack))
      std::filesystem::permissions(entry.path(), std::filesystem::perms(entry.is_directory() ? 0777 : 0666));
    std::filesystem::permissions(p.pack, std::filesystem::perms(0777));
    std::filesystem::permissions(p.pack / c.locked, std::filesystem::perms::none);
    const auto check = [&] {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(10);
      auto published = p.publish();
      if (published.has_value() == c.fails) std::_Exit(11);
      if (c.fails && published.error().text() != "erreur disque: Permission denied (os error 13)")
        std::_Exit(12);
      if ((p.request_count() > 0) != c.requests) std::_Exit(13);
      if (c.fails && (p.made_a_release() || p.github.uploads.request_count() > 0)) std::_Exit(14);
      if (test::names_in(p.modpacks) != std::set<std::string>{"pack"}) std::_Exit(15);
      std::_Exit(0);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(check(), testing::ExitedWithCode(0), "") << c.label;
    std::filesystem::permissions(p.pack / c.locked, std::filesystem::perms::owner_all);
  }
}

// A disk that takes no more while the archive is written (here the file
// size limit of a child process) fails the publish with the archive's text,
// before any release, and leaves nothing beside the folder.
TEST(Publish, AFullDiskFailsBeforeAnyReleaseAndLeavesNothing) {
  Published p;
  p.github.serve_publishing("alice", full_name);
  test::write_text(p.pack / "resourcepacks/textures.zip", test::random_bytes(1024 * 1024, 7));
  const auto check = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{256 * 1024, 256 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(10);
    auto published = p.publish();
    if (published) std::_Exit(11);
    if (published.error().text() !=
        "archive Velmora invalide: échec de finalisation de l'archive: Write error: File too large")
      std::_Exit(12);
    if (p.made_a_release() || p.github.uploads.request_count() > 0) std::_Exit(13);
    if (test::names_in(p.modpacks) != std::set<std::string>{"pack"}) std::_Exit(14);
    std::_Exit(0);
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(check(), testing::ExitedWithCode(0), "");
}

// Opens the file `name` in the folder open at `folder`, writes `content` and closes it.
bool write_at(int folder, const std::string& name, std::string_view content) {
  const int file = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) return false;
  const bool written = ::write(file, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  return ::close(file) == 0 && written;
}

// A folder deeper than a path can name, removed as the launcher removes one
// (the test folder's own removal goes by path).
void remove_deep(const std::filesystem::path& parent, std::string_view name) {
  auto folder = fs::open_folder(parent);
  ASSERT_TRUE(folder);
  EXPECT_TRUE(fs::remove_tree_beneath(*folder, name));
}

// A file whose name in the archive would take 4,096 bytes or more is
// refused before any request, with a text naming it by its two ends: no
// installer could place it. One a byte shorter is packed.
TEST(Publish, AFileNamedTooLongForTheArchiveIsRefusedBeforeAnyRequest) {
  // "config/" and 2,000 folders "d" make 4,007 bytes before the file's own name.
  const struct {
    std::size_t name_bytes;
    bool refused;
  } cases[] = {{88, false}, {89, true}};
  for (const auto& c : cases) {
    Published p;
    p.github.serve_publishing("alice", full_name);
    const int bottom = test::make_chain(p.pack / "config", 2000);
    ASSERT_GE(bottom, 0);
    const std::string file_name(c.name_bytes, 'f');
    ASSERT_TRUE(write_at(bottom, file_name, "deep"));
    ::close(bottom);
    std::string name = "config/";
    for (int i = 0; i < 2000; ++i) name += "d/";
    name += file_name;
    ASSERT_EQ(name.size(), c.refused ? 4096u : 4095u);
    auto published = p.publish();
    if (c.refused) {
      ASSERT_FALSE(published) << c.name_bytes;
      EXPECT_EQ(published.error().text(),
                "nom de fichier trop long pour l'archive (4096 octets au moins): \"" + name.substr(0, 64) +
                    "…" + name.substr(name.size() - 64) + "\"");
      EXPECT_EQ(p.request_count(), 0u);
      EXPECT_EQ(test::names_in(p.modpacks), std::set<std::string>{"pack"});
    } else {
      ASSERT_TRUE(published) << published.error().text();
      auto archive = p.uploaded_archive();
      ASSERT_TRUE(archive) << archive.error().text();
      EXPECT_EQ(archive->read(name), "deep");
    }
    remove_deep(p.pack, "config");
  }
}

// A folder holding a chain of 10,000 folders made by hand, a file at its
// bottom, under the usual limit of 1,024 descriptors: the walk took 3.3 GB
// and failed with "std::bad_alloc" (or ran out of descriptors). Now it ends
// in the refusal of that file's name, in little memory, before any request.
// Checked in a child process of its own (the fake service's threads run
// there too), which removes its deep folder before it exits.
TEST(Publish, AChainOfTenThousandFoldersFailsInLittleMemoryBeforeAnyRequest) {
  enum Exit { passed = 0, no_chain = 10, published = 11, other_text = 12, requested = 13, memory = 14 };
  Published p;
  p.github.serve_publishing("alice", full_name);
  const auto check = [&] {
    const rlimit usual{1024, 1024};
    if (::setrlimit(RLIMIT_NOFILE, &usual) != 0) std::_Exit(no_chain);
    const int bottom = test::make_chain(p.pack / "kubejs", 10000);
    if (bottom < 0 || !write_at(bottom, "f.txt", "x")) std::_Exit(no_chain);
    ::close(bottom);
    const long before = static_cast<long>(test::status_kb("VmRSS:"));
    auto answer = p.publish();
    [[maybe_unused]] const long grown_mb = (static_cast<long>(test::status_kb("VmHWM:")) - before) / 1024;
    const std::string text = answer ? "" : answer.error().text();
    Exit exit = passed;
    if (answer) {
      exit = published;
    } else if (!text.starts_with(
                   "nom de fichier trop long pour l'archive (4096 octets au moins): \"kubejs/d/d/") ||
               !text.ends_with("d/d/f.txt\"")) {
      exit = other_text;
    } else if (p.request_count() != 0) {
      exit = requested;
    }
    // Under the address sanitizer freed memory waits in its quarantine, so
    // the growth is checked in the plain build only.
#if !defined(__SANITIZE_ADDRESS__)
    if (exit == passed && grown_mb >= 32) exit = memory;
#endif
    // The child's own test folder, which its exit leaves, goes too.
    if (auto folder = fs::open_folder(p.pack)) (void)fs::remove_tree_beneath(*folder, "kubejs");
    std::error_code ignored;
    std::filesystem::remove_all(p.dir.path(), ignored);
    std::_Exit(exit);
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(check(), testing::ExitedWithCode(passed), "")
      << "10: no chain, 11: published, 12: another failure, 13: a request sent, 14: 32 MB or more added";
}

}  // namespace
}  // namespace velmora::modpacks::sharing
