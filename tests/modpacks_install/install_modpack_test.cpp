#include "modpacks/install/install_modpack.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "modpacks/install/index_downloads.h"
#include "modpacks/mrpack/index.h"
#include "modpacks/store/folders.h"
#include "platform/crypto/digest.h"
#include "support/commands.h"
#include "support/damaged_store_starts.h"
#include "support/descriptor_limit.h"
#include "support/fake_server.h"
#include "support/held_reply.h"
#include "support/modpack_state.h"
#include "support/portable_harness.h"
#include "support/progress_recorder.h"
#include "support/unplaceable_names.h"
#include "support/zip_builder.h"

namespace velmora::modpacks {
namespace {

namespace stdfs = std::filesystem;
using test::Reply;

// One entry of a test index.
struct IndexFile {
  std::string path;
  std::vector<std::string> downloads;
  std::string env;     // the "env" member text, or empty for none
  std::string hashes;  // the "hashes" member text, or empty for none
};

std::string index_text(const std::vector<IndexFile>& files, const std::string& dependencies) {
  std::string list;
  for (const IndexFile& file : files) {
    std::string downloads;
    for (const std::string& url : file.downloads)
      downloads += (downloads.empty() ? "\"" : ",\"") + url + "\"";
    list += (list.empty() ? "" : ",") + std::string(R"({"path": ")") + file.path + R"(", "downloads": [)" +
            downloads + "]" + (file.env.empty() ? "" : ", \"env\": " + file.env) +
            (file.hashes.empty() ? "" : ", \"hashes\": " + file.hashes) + "}";
  }
  return R"({"formatVersion": 1, "game": "minecraft", "versionId": "1", "name": "N", "files": [)" + list +
         R"(], "dependencies": )" + dependencies + "}";
}

constexpr const char* fabric_deps = R"({"minecraft": "1.20.1", "fabric-loader": "0.15.11"})";

class InstallModpack : public testing::Test {
 protected:
  InstallModpack() { state_ = test::modpack_state(dir_, server_.url() + "/v2"); }

  std::string cdn(const std::string& name) const { return server_.url() + "/cdn/" + name; }

  // A file on the fake CDN and the "hashes" text that checks it.
  std::string serve(const std::string& name, const std::string& content) {
    server_.get("/cdn/" + name, Reply{200, content, "application/java-archive"});
    return R"({"sha1": ")" + crypto::sha1_hex(content) + R"(", "sha512": ")" +
           crypto::to_hex(crypto::digest(crypto::Algorithm::sha512, content)) + R"("})";
  }

  // The project "proj" with one version whose primary file is the archive.
  void publish(const std::vector<test::ZipEntry>& archive_entries) {
    server_.get("/v2/project/proj/version",
                Reply{200, R"([{"id": "v9", "version_number": "3.1.4", "game_versions": ["1.20.1"],
                  "loaders": ["fabric"], "files": [
                    {"url": ")" +
                               cdn("other.zip") + R"(", "filename": "other.zip", "primary": false},
                    {"url": ")" +
                               cdn("pack.mrpack") + R"(", "filename": "pack.mrpack", "primary": true}]},
                  {"id": "v8", "version_number": "3.1.3", "game_versions": [], "loaders": [], "files": []}])"});
    server_.get("/cdn/pack.mrpack", Reply{200, test::build_zip(archive_entries), "application/zip"});
  }

  // install_modpack as the page calls it.
  std::expected<InstalledModpack, std::string> install() {
    return test::Commands(*state_).modpack(
        "install_modpack",
        {{"projectId", "proj"}, {"title", "Mon modpack"}, {"iconUrl", "https://cdn/icon.png"}}, window_);
  }

  std::size_t requests_to(const std::string& path) const {
    std::size_t count = 0;
    for (const auto& request : server_.requests()) count += request.path == path;
    return count;
  }

  stdfs::path modpacks() const { return dir_ / "data" / "modpacks"; }

  // Every file under the test folder whose name holds `text`.
  std::vector<stdfs::path> files_named(const std::string& text) const {
    std::vector<stdfs::path> found;
    for (const auto& entry : stdfs::recursive_directory_iterator(dir_.path()))
      if (entry.path().filename().string().find(text) != std::string::npos) found.push_back(entry.path());
    return found;
  }

  test::TempDir dir_;
  test::FakeServer server_;
  std::shared_ptr<test::ProgressRecorder> recorder_ = std::make_shared<test::ProgressRecorder>();
  progress::Window window_ = recorder_;
  std::unique_ptr<app::AppState> state_;
};

TEST_F(InstallModpack, ProgressRecordAndFiles) {
  const std::vector<IndexFile> files{
      {"mods/sodium.jar",
       {cdn("sodium.jar")},
       R"({"client": "required", "server": "optional"})",
       serve("sodium.jar", "S")},
      {"mods/server-only.jar",
       {cdn("server-only.jar")},
       R"({"client": "unsupported", "server": "required"})",
       serve("server-only.jar", "X")},
      {"resourcepacks/faithful.zip",
       {cdn("faithful.zip")},
       "",
       serve("faithful.zip", std::string(70000, 'f'))},
      {"mods/nowhere.jar", {}, "", ""},
      {"shaderpacks/bsl.zip", {cdn("bsl.zip")}, R"({"client": "optional"})", serve("bsl.zip", "B")},
  };
  publish({{"modrinth.index.json", index_text(files, fabric_deps)}, {"overrides/config/a.toml", "a = 1"}});

  auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(recorder_->texts(),
            (std::vector<std::string>{"Récupération des versions du modpack...",
                                      "Téléchargement de l'archive .mrpack...",
                                      "Copie des fichiers de configuration...", "Fichier 1/5...",
                                      "Fichier 3/5...", "Fichier 5/5...", "Modpack installé."}));

  const stdfs::path folder = modpacks() / installed->id;
  EXPECT_EQ(installed->id.size(), 36u);
  EXPECT_EQ(installed->modrinth_project_id, "proj");
  EXPECT_EQ(installed->title, "Mon modpack");
  EXPECT_EQ(installed->icon_url, "https://cdn/icon.png");
  EXPECT_EQ(installed->version_number, "3.1.4");
  EXPECT_EQ(installed->game_version, "1.20.1");
  EXPECT_EQ(installed->loader, "fabric");
  EXPECT_EQ(installed->loader_version, "0.15.11");
  EXPECT_EQ(installed->mods_dir, folder.string());
  EXPECT_EQ(installed->source, "modrinth");
  EXPECT_FALSE(installed->velmora_repo || installed->velmora_release_tag || installed->velmora_is_publisher);
  std::vector<std::string> filenames;
  for (const auto& item : installed->items) filenames.push_back(item.filename);
  EXPECT_EQ(filenames, (std::vector<std::string>{"mods/sodium.jar", "resourcepacks/faithful.zip",
                                                 "mods/nowhere.jar", "shaderpacks/bsl.zip"}));

  EXPECT_EQ(test::read_text(folder / "config" / "a.toml"), "a = 1");
  EXPECT_EQ(test::read_text(folder / "mods" / "sodium.jar"), "S");
  EXPECT_EQ(test::read_text(folder / "resourcepacks" / "faithful.zip"), std::string(70000, 'f'));
  EXPECT_EQ(test::read_text(folder / "shaderpacks" / "bsl.zip"), "B");
  EXPECT_FALSE(stdfs::exists(folder / "mods" / "server-only.jar"));
  EXPECT_EQ(requests_to("/cdn/server-only.jar"), 0u);
  EXPECT_EQ(requests_to("/cdn/other.zip"), 0u);
  EXPECT_EQ(requests_to("/cdn/pack.mrpack"), 1u);
  EXPECT_TRUE(files_named(".mrpack").empty());  // the downloaded archive is gone

  EXPECT_EQ(state_->modpacks.list(), std::vector<InstalledModpack>{*installed});
  EXPECT_NE(test::read_text(dir_ / "config" / "modpacks.json").find(installed->id), std::string::npos);
}

TEST_F(InstallModpack, OverrideBeatsIndexAndADuplicatePathIsFetchedOnce) {
  const std::vector<IndexFile> files{
      {"config/options.txt", {cdn("options.txt")}, "", serve("options.txt", "from the index")},
      {"mods/a.jar", {cdn("a1.jar")}, "", serve("a1.jar", "first")},
      {"mods//a.jar", {cdn("a2.jar")}, "", serve("a2.jar", "second")},
  };
  publish({{"modrinth.index.json", index_text(files, fabric_deps)},
           {"overrides/config/options.txt", "override"}});
  auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
  const stdfs::path folder = installed->mods_dir;
  EXPECT_EQ(test::read_text(folder / "config" / "options.txt"), "override");
  EXPECT_EQ(test::read_text(folder / "mods" / "a.jar"), "first");
  EXPECT_EQ(requests_to("/cdn/options.txt"), 0u);
  EXPECT_EQ(requests_to("/cdn/a1.jar"), 1u);
  EXPECT_EQ(requests_to("/cdn/a2.jar"), 0u);
  const auto texts = recorder_->texts();
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 3, texts.end() - 1),
            std::vector<std::string>{"Fichier 2/3..."});
  EXPECT_EQ(installed->items.size(), 3u);
}

TEST_F(InstallModpack, NamesThatLeaveTheFolderAreWrittenNowhere) {
  const std::string hashes = serve("evil.jar", "evil");
  const std::vector<IndexFile> files{
      {"../evil-1.jar", {cdn("evil.jar")}, "", hashes},
      {"mods/../../evil-2.jar", {cdn("evil.jar")}, "", hashes},
      {"/tmp/evil-3.jar", {cdn("evil.jar")}, "", hashes},
      {"..\\\\evil-4.jar", {cdn("evil.jar")}, "", hashes},
      {"mods/fine.jar", {cdn("fine.jar")}, "", serve("fine.jar", "ok")},
  };
  publish({{"modrinth.index.json", index_text(files, fabric_deps)},
           {"overrides/../evil-5.txt", "x"},
           {"overrides/a/../../evil-6.txt", "x"}});
  auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(requests_to("/cdn/evil.jar"), 0u);
  EXPECT_TRUE(files_named("evil").empty());
  EXPECT_FALSE(stdfs::exists("/tmp/evil-3.jar"));
  EXPECT_EQ(test::read_text(stdfs::path(installed->mods_dir) / "mods" / "fine.jar"), "ok");
  const auto texts = recorder_->texts();
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 3, texts.end() - 1),
            std::vector<std::string>{"Fichier 5/5..."});
}

// The unfinished mark's name at the folder's top is the launcher's own: an
// archive's file of that name, or a folder of that name on the way, whether
// an override or an index file, is left out (where the real mark stands it
// would take its place or fail the install), deeper down it is the pack's,
// and the rest installs. The folder then outlives the damaged-store chain.
TEST_F(InstallModpack, NothingOfTheArchiveTakesTheUnfinishedMarksPlace) {
  const std::string planted = serve("planted.jar", "planted");
  const std::vector<IndexFile> files{
      {".velmora-unfinished/planted.jar", {cdn("planted.jar")}, "", planted},
      {"./.velmora-unfinished", {cdn("planted.jar")}, "", planted},
      {"mods/fine.jar", {cdn("fine.jar")}, "", serve("fine.jar", "ok")},
  };
  publish({{"modrinth.index.json", index_text(files, fabric_deps)},
           {"overrides/.velmora-unfinished", "planted"},
           {"overrides/.velmora-unfinished/inner.txt", "planted"},
           {"overrides/config/.velmora-unfinished", "the pack's own"}});
  auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
  const stdfs::path folder = installed->mods_dir;
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(folder / unfinished_mark)));
  EXPECT_EQ(requests_to("/cdn/planted.jar"), 0u);
  EXPECT_EQ(test::read_text(folder / "config" / unfinished_mark), "the pack's own");
  EXPECT_EQ(test::read_text(folder / "mods" / "fine.jar"), "ok");
  EXPECT_EQ(installed->items.size(), 3u);

  test::write_text(folder / "saves" / "world" / "level.dat", "the player's own");
  const std::vector<std::string> before = test::files_below(modpacks());
  EXPECT_EQ(test::files_after_damaged_store_starts(state_->env), before);
}

TEST_F(InstallModpack, AFileThatCannotBeTrustedFailsWithNothingRecorded) {
  server_.get("/cdn/missing.jar", Reply{404, "<html>404</html>", "text/html"});
  const std::string good = serve("good.jar", "good");
  const std::string wrong_sha1 = R"({"sha1": ")" + crypto::sha1_hex("other") + R"("})";
  const std::string wrong_sha512 =
      R"({"sha512": ")" + crypto::to_hex(crypto::digest(crypto::Algorithm::sha512, "other")) + R"("})";
  const std::string secret = (dir_ / "secret.txt").string();
  test::write_text(secret, "secret");
  struct Case {
    IndexFile file;
    std::string error_start;
  };
  const std::vector<Case> cases{
      {{"mods/m.jar", {cdn("missing.jar")}, "", good},
       "erreur réseau: HTTP status client error (404 Not Found) for url (" + cdn("missing.jar") + ")"},
      {{"mods/m.jar", {cdn("good.jar")}, "", wrong_sha1},
       "erreur réseau: empreinte SHA-1 inattendue pour " + cdn("good.jar")},
      {{"mods/m.jar", {cdn("good.jar")}, "", wrong_sha512},
       "erreur réseau: empreinte SHA-512 inattendue pour " + cdn("good.jar")},
      {{"mods/m.jar",
        {cdn("good.jar")},
        "",
        R"({"sha1": ")" + crypto::sha1_hex("good") + R"(", "sha512": ")" +
            crypto::to_hex(crypto::digest(crypto::Algorithm::sha512, "other")) + R"("})"},
       "erreur réseau: empreinte SHA-512 inattendue pour " + cdn("good.jar")},
      {{"mods/m.jar", {"file://" + secret}, "", ""}, "erreur réseau: "},
  };
  for (const Case& c : cases) {
    publish({{"modrinth.index.json", index_text({c.file}, fabric_deps)}});
    auto installed = install();
    ASSERT_FALSE(installed) << c.file.downloads[0];
    EXPECT_EQ(installed.error().rfind(c.error_start, 0), 0u) << installed.error();
    EXPECT_TRUE(files_named("m.jar").empty()) << c.file.downloads[0];
    EXPECT_TRUE(stdfs::is_empty(modpacks())) << "the failed install's folder stays";
    EXPECT_TRUE(state_->modpacks.list().empty());
    EXPECT_FALSE(stdfs::exists(dir_ / "config" / "modpacks.json"));
    EXPECT_NE(recorder_->texts().back(), "Modpack installé.");
  }
}

TEST_F(InstallModpack, TheFirstFailureInIndexOrderIsReported) {
  server_.get("/cdn/gone-1.jar", Reply{404, "", "text/plain"});
  server_.get("/cdn/gone-2.jar", Reply{500, "", "text/plain"});
  const std::vector<IndexFile> files{
      {"mods/ok.jar", {cdn("ok.jar")}, "", serve("ok.jar", "ok")},
      {"mods/1.jar", {cdn("gone-1.jar")}, "", ""},
      {"mods/2.jar", {cdn("gone-2.jar")}, "", ""},
  };
  publish({{"modrinth.index.json", index_text(files, fabric_deps)}});
  auto installed = install();
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().find("gone-1.jar"), std::string::npos) << installed.error();
  const auto texts = recorder_->texts();
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 3, texts.end()),
            (std::vector<std::string>{"Fichier 1/3...", "Fichier 2/3..."}));
}

TEST_F(InstallModpack, AFolderThatCannotBeMadeIsTheDiskErrorBeforeItsEntryIsAnnounced) {
  const std::vector<IndexFile> files{
      {"config/ok.jar", {cdn("ok.jar")}, "", serve("ok.jar", "ok")},
      {"mods/a.jar", {cdn("a.jar")}, "", serve("a.jar", "a")},
  };
  // The override "mods" is a file, so the folder "mods" cannot be made.
  publish({{"modrinth.index.json", index_text(files, fabric_deps)}, {"overrides/mods", "not a folder"}});
  auto installed = install();
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().rfind("erreur disque: ", 0), 0u) << installed.error();
  const auto texts = recorder_->texts();
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 3, texts.end()),
            std::vector<std::string>{"Fichier 1/2..."});
  EXPECT_EQ(requests_to("/cdn/a.jar"), 0u);
  EXPECT_TRUE(state_->modpacks.list().empty());
}

TEST_F(InstallModpack, NoVersionsLeavesNoFolder) {
  server_.get("/v2/project/proj/version", Reply{200, "[]"});
  auto installed = install();
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "aucune version disponible pour ce modpack");
  EXPECT_EQ(recorder_->texts(), std::vector<std::string>{"Récupération des versions du modpack..."});
  EXPECT_FALSE(stdfs::exists(modpacks()));
}

TEST_F(InstallModpack, AnHtmlPageInPlaceOfTheArchive) {
  publish({{"modrinth.index.json", "{}"}});
  for (int status : {200, 404}) {
    server_.get("/cdn/pack.mrpack", Reply{status, "<!doctype html><p>Not here</p>", "text/html"});
    auto installed = install();
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().rfind("fichier .mrpack invalide: archive illisible: ", 0), 0u)
        << installed.error();
  }
  EXPECT_TRUE(state_->modpacks.list().empty());
  EXPECT_TRUE(files_named(".mrpack").empty());
}

// The archive's announced size bounds its download: an endless body stops
// at the first byte past it, and the scratch file goes with the failure.
TEST_F(InstallModpack, AnEndlessArchiveStopsPastItsAnnouncedSize) {
  server_.get(
      "/v2/project/proj/version",
      Reply{200,
            R"([{"id": "v9", "version_number": "3.1.4", "game_versions": ["1.20.1"], "loaders": ["fabric"],
                "files": [{"url": ")" +
                cdn("pack.mrpack") + R"(", "filename": "pack.mrpack", "primary": true,
                "size": 500000}]}])"});
  server_.get("/cdn/pack.mrpack", test::endless_reply("application/zip"));
  auto installed = install();
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().starts_with("erreur réseau: taille inattendue pour " + cdn("pack.mrpack") +
                                            " (attendue 500000 octets, reçue "))
      << installed.error();
  EXPECT_TRUE(stdfs::is_empty(modpacks()));  // neither the scratch file nor a modpack folder
  EXPECT_TRUE(state_->modpacks.list().empty());
}

TEST_F(InstallModpack, IndexFilesAreNeverWrittenThroughALinkInTheModpackFolder) {
  const std::string bytes = serve("a.jar", "a");
  auto index = parse_mrpack_index(index_text({{"mods/a.jar", {cdn("a.jar")}, "", bytes}}, fabric_deps));
  ASSERT_TRUE(index) << index.error().text();
  auto made = ModpackFolder::make(dir_ / "data", "pack");
  ASSERT_TRUE(made);
  stdfs::create_directories(dir_ / "outside");
  stdfs::create_directory_symlink(dir_ / "outside", modpacks() / "pack" / "mods");
  auto fetched = download_index_files(index->files, *made, window_);
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().text().starts_with("erreur disque: ")) << fetched.error().text();
  EXPECT_TRUE(stdfs::is_empty(dir_ / "outside"));
  EXPECT_EQ(requests_to("/cdn/a.jar"), 0u);
}

// An index that puts one file in each of 1,200 folders installs under the
// usual soft limit of 1,024 descriptors.
TEST_F(InstallModpack, OneFileInEachOfManyFoldersFitsTheUsualDescriptorLimit) {
  const std::string hashes = serve("f.txt", "f");
  std::vector<IndexFile> files;
  for (int i = 0; i < 1200; ++i)
    files.push_back({"config/c" + std::to_string(i) + "/f.txt", {cdn("f.txt")}, "", hashes});
  auto index = parse_mrpack_index(index_text(files, fabric_deps));
  ASSERT_TRUE(index) << index.error().text();
  auto made = ModpackFolder::make(dir_ / "data", "pack");
  ASSERT_TRUE(made);
  const test::DescriptorLimit limit(1024);
  auto fetched = download_index_files(index->files, *made, window_);
  ASSERT_TRUE(fetched) << fetched.error().text();
  std::size_t written = 0;
  for (int i = 0; i < 1200; ++i)
    written += test::read_text(modpacks() / "pack" / "config" / ("c" + std::to_string(i)) / "f.txt") == "f";
  EXPECT_EQ(written, 1200u);
  EXPECT_EQ(recorder_->texts().back(), "Fichier 1200/1200...");
}

// An index entry without "fileSize" is bounded all the same (2 GiB unless
// told otherwise): its endless body stops past the bound and nothing stays.
// A "fileSize" past the bound does not lift it: the author chose that number.
TEST_F(InstallModpack, AnIndexFileStopsPastTheBoundWhateverItsSize) {
  server_.get("/cdn/endless.jar", test::endless_reply("application/java-archive"));
  const std::string announced = R"({"files": [{"path": "mods/endless.jar", "downloads": [")" +
                                cdn("endless.jar") + R"("], "fileSize": 3221225472}], "dependencies": {}})";
  const struct {
    std::string index;
    std::optional<std::uint64_t> size;
  } cases[] = {{index_text({{"mods/endless.jar", {cdn("endless.jar")}, "", ""}}, fabric_deps), std::nullopt},
               {announced, std::uint64_t{3} << 30}};
  for (const auto& c : cases) {
    auto index = parse_mrpack_index(c.index);
    ASSERT_TRUE(index) << index.error().text();
    ASSERT_EQ(index->files.at(0).file_size, c.size);
    const std::string id = c.size ? "announced" : "unsized";
    auto made = ModpackFolder::make(dir_ / "data", id);
    ASSERT_TRUE(made);
    auto fetched = download_index_files(index->files, *made, window_, 256 * 1024);
    ASSERT_FALSE(fetched) << id;
    EXPECT_EQ(fetched.error().text(), "erreur réseau: response body too large (over 262144 bytes) for url (" +
                                          cdn("endless.jar") + ")")
        << id;
    EXPECT_TRUE(stdfs::is_empty(modpacks() / id / "mods")) << id;
  }
}

// An override 8,000 folders deep (from a 33 KB archive) is refused before
// anything is written: every later start walked its tree until it ran out of
// memory. So is one with a step past 255 bytes, which no folder can hold (the
// install failed with "File name too long" once writing had begun). No folder
// and no record stay.
TEST_F(InstallModpack, AnOverrideThatCannotBePlacedIsRefusedBeforeAnythingIsWritten) {
  for (const auto& c : test::unplaceable_names("overrides/")) {
    publish({{"modrinth.index.json", index_text({}, fabric_deps)},
             {"overrides/options.txt", "fov"},
             {"overrides/" + c.name, "x"}});
    auto installed = install();
    ASSERT_FALSE(installed) << c.label;
    EXPECT_TRUE(installed.error().starts_with("fichier .mrpack invalide: " + c.refusal))
        << c.label << ": " << installed.error();
    EXPECT_TRUE(state_->modpacks.list().empty()) << c.label;
    EXPECT_TRUE(stdfs::is_empty(modpacks())) << c.label;
  }
}

// Ten names over one local entry (it was unpacked ten times over), an entry
// whose offset lies past the end (it read "erreur disque: Invalid
// argument"), a second end record naming the directory libzip reads (one
// 10 MiB override written twenty times), a second archive glued after the
// pack (which libzip would read, and UnZip would not, even when both packs
// have one layout), an end record in the pack's comment, a zip64 locator
// pointing to the first of two glued packs, a zip64 record that the 32-bit
// record contradicts, and a local header naming another file make the
// invalid archive, with nothing written or recorded. An empty zip stored at
// the pack's end holds an end record too, a pack may have a comment or zip64
// end records: those packs are installed.
TEST_F(InstallModpack, ArchivesWhoseEntriesShareBytesOrLieOutsideAreInvalid) {
  publish({{"modrinth.index.json", index_text({}, fabric_deps)}});  // its archive replaced below
  for (const auto& c :
       test::misplaced_archives({{"modrinth.index.json", index_text({}, fabric_deps)}}, "overrides/")) {
    server_.get("/cdn/pack.mrpack", Reply{200, c.bytes, "application/zip"});
    auto installed = install();
    ASSERT_FALSE(installed) << c.label;
    EXPECT_EQ(installed.error(), "fichier .mrpack invalide: archive illisible: " + c.reader_text) << c.label;
    EXPECT_TRUE(state_->modpacks.list().empty()) << c.label;
    EXPECT_TRUE(stdfs::is_empty(modpacks())) << c.label;
  }

  const auto honest = test::honest_archives(
      {{"modrinth.index.json", index_text({}, fabric_deps)}, {"overrides/options.txt", "fov"}}, "overrides/");
  for (const auto& c : honest) {
    server_.get("/cdn/pack.mrpack", Reply{200, c.bytes, "application/zip"});
    auto installed = install();
    ASSERT_TRUE(installed) << c.label << installed.error();
    const stdfs::path folder = installed->mods_dir;
    for (const test::ZipEntry& entry : c.entries) {
      if (!entry.name.starts_with("overrides/")) continue;
      EXPECT_EQ(test::read_text(folder / entry.name.substr(10)), entry.content) << c.label << entry.name;
    }
  }
  EXPECT_EQ(state_->modpacks.list().size(), honest.size());
}

// An index past the 16 MB of a document is refused before it is read, even
// one that honestly unpacks to a gibibyte of white space from a 1 MB archive.
TEST_F(InstallModpack, AnIndexPastTheDocumentLimitIsRefusedBeforeItIsRead) {
  publish({{"modrinth.index.json", index_text({}, fabric_deps), 8, std::uint64_t{1} << 30}});
  auto installed = install();
  ASSERT_FALSE(installed);
  EXPECT_EQ(
      installed.error(),
      "fichier .mrpack invalide: entrée \"modrinth.index.json\" trop volumineuse (plus de 16777216 octets)");
  EXPECT_TRUE(state_->modpacks.list().empty());
  EXPECT_TRUE(files_named(".mrpack").empty());
}

TEST_F(InstallModpack, AnIndexWithoutLoaderOrGameVersion) {
  publish({{"modrinth.index.json", R"({"files": [], "dependencies": {}})"}});
  auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(installed->loader, "inconnu");
  EXPECT_FALSE(installed->loader_version);
  EXPECT_EQ(installed->game_version, "inconnue");
  EXPECT_TRUE(installed->items.empty());
}

TEST_F(InstallModpack, InstallingTwiceGivesTwoRecords) {
  publish({{"modrinth.index.json",
            index_text({{"mods/a.jar", {cdn("a.jar")}, "", serve("a.jar", "a")}}, fabric_deps)}});
  auto first = install();
  auto second = install();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->id, second->id);
  EXPECT_NE(first->mods_dir, second->mods_dir);
  EXPECT_EQ(state_->modpacks.list().size(), 2u);
  EXPECT_EQ(requests_to("/cdn/a.jar"), 2u);
}

// An install cut short while its one index file downloads: the file's answer
// is held until the test lets it go. A folder of the player's own stands
// beside the new one.
class InterruptedInstall : public InstallModpack {
 protected:
  void hold_the_download(const stdfs::path& modpacks) {
    publish({{"modrinth.index.json",
              index_text({{"mods/a.jar", {cdn("a.jar")}, "", serve("a.jar", "a")}}, fabric_deps)},
             {"overrides/config/a.toml", "a"}});
    server_.on("GET", "/cdn/a.jar", held_.around([](const test::RecordedRequest&) {
      return Reply{200, "a", "application/java-archive"};
    }));
    test::write_text(modpacks / "mine" / "world.dat", "the player's own");
  }

  // The folders below `modpacks` that hold the unfinished mark, and all of them.
  static std::vector<std::string> folders_in(const stdfs::path& modpacks, bool marked_only) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(modpacks))
      if (entry.is_directory() && (!marked_only || stdfs::is_regular_file(entry.path() / unfinished_mark)))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::HeldReply held_;
};

// kill -9 leaves the half-made folder, marked: a start within the day keeps
// it (the install might still run elsewhere), a start a day later removes it,
// and the player's folder beside it stays.
TEST_F(InterruptedInstall, AKilledInstallsFolderIsRemovedByAStartADayLater) {
  test::PortableHarness harness(VELMORA_INVOKE_PATH);
  test::write_text(harness / "config" / "services.json",
                   R"({"modrinth_api": ")" + server_.url() + R"(/v2"})");
  const stdfs::path modpacks = harness / "data" / "modpacks";
  hold_the_download(modpacks);
  const pid_t launcher =
      harness.start({"install_modpack", R"({"projectId": "proj", "title": "T", "iconUrl": null})"});
  ASSERT_GT(launcher, 0);
  held_.wait_until_asked();
  ASSERT_EQ(::kill(launcher, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(launcher, &status, 0), launcher);

  const std::vector<std::string> marked = folders_in(modpacks, true);
  ASSERT_EQ(marked.size(), 1u);
  const stdfs::path cut_short = modpacks / marked.front();
  EXPECT_EQ(test::read_text(cut_short / "config" / "a.toml"), "a");
  const app::Environment env{harness / "config", harness / "data", services::Services::defaults(),
                             crypto::Sealer(harness / "keys" / "seal.key")};
  const auto now = std::chrono::system_clock::now();
  EXPECT_TRUE(app::load_app_state(env, now + std::chrono::hours(23)).modpacks.modpacks.empty());
  EXPECT_EQ(folders_in(modpacks, false), (std::vector<std::string>{marked.front(), "mine"}));
  (void)app::load_app_state(env, now + std::chrono::hours(25));
  EXPECT_EQ(folders_in(modpacks, false), std::vector<std::string>{"mine"});
  EXPECT_EQ(test::read_text(modpacks / "mine" / "world.dat"), "the player's own");
}

// The end of the run (the window closed, SIGTERM) removes the folder of an
// install still running at once, and the install stores nothing afterwards.
TEST_F(InterruptedInstall, TheEndOfTheRunRemovesARunningInstallsFolderAndStoresNothingAfter) {
  hold_the_download(modpacks());
  test::Commands commands(*state_);
  auto answer =
      commands.start("install_modpack", {{"projectId", "proj"}, {"title", "T"}, {"iconUrl", nullptr}});
  held_.wait_until_asked();
  ASSERT_EQ(folders_in(modpacks(), true).size(), 1u);

  const auto started = std::chrono::steady_clock::now();
  state_->unfinished.end(state_->modpacks, std::chrono::seconds(2));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(folders_in(modpacks(), false), std::vector<std::string>{"mine"});
  EXPECT_EQ(test::read_text(modpacks() / "mine" / "world.dat"), "the player's own");

  held_.release();
  const bridge::Outcome outcome = answer.get();
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(state_->modpacks.list().empty());
  EXPECT_EQ(folders_in(modpacks(), false), std::vector<std::string>{"mine"});
}

// The end of the run removes only the folders its own installs made: one left
// marked by a launcher killed earlier, and a player's folder that came to
// hold the mark, stay for a start to judge against the records.
TEST_F(InterruptedInstall, TheEndOfTheRunRemovesOnlyTheFoldersOfItsOwnInstalls) {
  hold_the_download(modpacks());
  test::write_text(modpacks() / "killed" / unfinished_mark, "installation Velmora Launcher inachevée\n");
  test::write_text(modpacks() / "killed" / "config" / "a.toml", "a");
  test::write_text(modpacks() / "mine" / unfinished_mark, "from a release");
  test::Commands commands(*state_);
  auto answer =
      commands.start("install_modpack", {{"projectId", "proj"}, {"title", "T"}, {"iconUrl", nullptr}});
  held_.wait_until_asked();
  ASSERT_EQ(folders_in(modpacks(), true).size(), 3u);

  state_->unfinished.end(state_->modpacks, std::chrono::seconds(2));
  EXPECT_EQ(folders_in(modpacks(), true), (std::vector<std::string>{"killed", "mine"}));
  EXPECT_EQ(test::read_text(modpacks() / "killed" / "config" / "a.toml"), "a");
  EXPECT_EQ(test::read_text(modpacks() / "mine" / "world.dat"), "the player's own");
  held_.release();
  EXPECT_FALSE(answer.get());
}

// While "modpacks.json" stands there but cannot be read, the records it holds
// are unknown: the end of the run removes no folder, its own install's
// included. That install, cut short, still takes its own folder away as it
// fails.
TEST_F(InterruptedInstall, WhileTheStoreFileCannotBeReadTheEndOfTheRunRemovesNothing) {
  hold_the_download(modpacks());
  test::write_text(modpacks() / "mine" / unfinished_mark, "from a release");
  const std::string mine = (modpacks() / "mine").string();
  test::write_text(dir_ / "config" / "modpacks.json", R"({"modpacks": [{"id": "mine", "mods_dir": ")" + mine);
  auto state = app::make_app_state(app::load_app_state(state_->env));
  ASSERT_TRUE(state->modpacks.list().empty());
  test::Commands commands(*state);
  auto answer =
      commands.start("install_modpack", {{"projectId", "proj"}, {"title", "T"}, {"iconUrl", nullptr}});
  held_.wait_until_asked();
  const std::vector<std::string> marked = folders_in(modpacks(), true);
  ASSERT_EQ(marked.size(), 2u);

  state->unfinished.end(state->modpacks, std::chrono::seconds(2));
  EXPECT_EQ(folders_in(modpacks(), true), marked);
  held_.release();
  EXPECT_FALSE(answer.get());
  EXPECT_EQ(folders_in(modpacks(), false), std::vector<std::string>{"mine"});
  EXPECT_EQ(test::read_text(modpacks() / "mine" / "world.dat"), "the player's own");
}

}  // namespace
}  // namespace velmora::modpacks
