#include "versions/installer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>

#include "platform/crypto/digest.h"
#include "support/fake_server.h"
#include "support/progress_recorder.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::versions {
namespace {

namespace fsys = std::filesystem;
using test::FakeServer;
using test::Reply;

using Recorder = test::ProgressRecorder;

std::vector<std::string> files_under(const fsys::path& root) {
  std::vector<std::string> out;
  if (!fsys::exists(root)) return out;
  for (const auto& entry : fsys::recursive_directory_iterator(root))
    if (!entry.is_directory()) out.push_back(fsys::relative(entry.path(), root).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

// A fake mirror of the metadata, libraries and asset services for one
// version, "1.0-test", shaped like a real document: plain jars, a refused
// library, a natives library, an older natives map, a repeated library.
struct Mirror {
  FakeServer server;
  std::string id = "1.0-test";
  json::Value manifest;
  json::Value document;
  std::string client = "client jar bytes";
  std::map<std::string, std::string> files;  // path -> body
  std::vector<std::string> asset_bodies;
  // LWJGL 3's layout: the library under "<os>/<arch>/<package>/" beside its digest.
  std::string natives_modern = test::build_zip({{"META-INF/MANIFEST.MF", "m"},
                                                {"linux/x64/org/lwjgl/liblwjgl.so", "modern"},
                                                {"linux/x64/org/lwjgl/liblwjgl.so.sha1", "digest"}});
  std::string natives_old =
      test::build_zip({{"META-INF/", "", 0}, {"META-INF/X.SF", "s"}, {"linux/libjinput.so", "old", 93}});

  Mirror() {
    const std::string base = server.url();
    manifest = {
        {"latest", {{"release", id}}},
        {"versions",
         json::Value::array(
             {{{"id", "other"}, {"type", "release"}, {"url", base + "/v/other.json"}, {"releaseTime", "r"}},
              {{"id", id},
               {"type", "release"},
               {"url", base + "/v/" + id + ".json"},
               {"releaseTime", "r"}}})}};
    auto artifact = [&](const std::string& path, const std::string& body) {
      files[path] = body;
      return json::Value{{"url", base + path}, {"sha1", crypto::sha1_hex(body)}, {"size", body.size()}};
    };
    json::Value libraries = json::Value::array();
    libraries.push_back({{"name", "com.example:alpha:1.0"},
                         {"downloads", {{"artifact", artifact("/lib/alpha-1.0.jar", "alpha")}}}});
    libraries.push_back(
        {{"name", "com.example:windows-only:1.0"},
         {"rules", json::Value::array({{{"action", "allow"}, {"os", {{"name", "windows"}}}}})},
         {"downloads", {{"artifact", artifact("/lib/windows-only.jar", "w")}}}});
    libraries.push_back({{"name", "com.example:gamma:2.0"},
                         {"downloads", {{"artifact", artifact("/lib/gamma-2.0.jar", "gamma")}}}});
    libraries.push_back(
        {{"name", "org.lwjgl:lwjgl:3.3.1:natives-linux"},
         {"rules", json::Value::array({{{"action", "allow"}, {"os", {{"name", "linux"}}}}})},
         {"downloads", {{"artifact", artifact("/lib/lwjgl-natives-linux.jar", natives_modern)}}}});
    libraries.push_back({{"name", "net.java.jinput:jinput-platform:2.0.5"},
                         {"natives", {{"linux", "natives-linux"}, {"windows", "natives-windows"}}},
                         {"extract", {{"exclude", json::Value::array({"META-INF/"})}}},
                         {"downloads",
                          {{"classifiers",
                            {{"natives-linux", artifact("/lib/jinput-natives-linux.jar", natives_old)},
                             {"natives-windows", artifact("/lib/jinput-natives-windows.jar", "x")}}}}}});
    libraries.push_back({{"name", "com.example:gamma:2.0"},
                         {"downloads", {{"artifact", artifact("/lib/gamma-2.0.jar", "gamma")}}}});
    json::Value objects = json::Value::object();
    for (int i = 0; i < 120; ++i) {
      asset_bodies.push_back("asset object " + std::to_string(i));
      const std::string hash = crypto::sha1_hex(asset_bodies.back());
      objects["minecraft/sounds/" + std::to_string(i) + ".ogg"] = {{"hash", hash},
                                                                   {"size", asset_bodies.back().size()}};
      files["/assets/" + hash.substr(0, 2) + "/" + hash] = asset_bodies.back();
    }
    files["/indexes/7.json"] = json::compact(json::Value{{"objects", objects}});
    document = {{"id", id},
                {"mainClass", "net.minecraft.client.main.Main"},
                {"assetIndex", {{"id", "7"}, {"url", base + "/indexes/7.json"}, {"sha1", "ignored"}}},
                {"downloads", {{"client", artifact("/client.jar", client)}}},
                {"libraries", libraries},
                {"javaVersion", {{"majorVersion", 17}}}};
    publish();
  }

  // (Re)registers every document and file with the fake server.
  void publish() {
    server.get("/mc/game/version_manifest_v2.json", Reply{200, json::compact(manifest)});
    server.get("/v/" + id + ".json", Reply{200, json::compact(document)});
    for (const auto& [path, body] : files) server.get(path, Reply{200, body, "application/octet-stream"});
  }

  services::Services services() const {
    services::Services services = services::Services::defaults();
    services.game_meta = server.url();
    services.game_assets = server.url() + "/assets";
    return services;
  }
};

const std::vector<std::string> first_run_texts{
    "Récupération des infos de 1.0-test...",
    "Téléchargement du client...",
    "Bibliothèque 1/6...",
    "Bibliothèque 3/6...",
    "Bibliothèque native 4/6...",
    "Bibliothèque native 5/6...",
    "Bibliothèque 6/6...",
    "Récupération de l'index des assets...",
    "Assets 0/120...",
    "Assets 50/120...",
    "Assets 100/120...",
    "Installation terminée.",
};

const std::vector<std::string> second_run_texts{
    "Récupération des infos de 1.0-test...",
    "Téléchargement du client...",
    "Bibliothèque 1/6...",
    "Bibliothèque 3/6...",
    "Bibliothèque 6/6...",
    "Récupération de l'index des assets...",
    "Installation terminée.",
};

std::vector<std::string> expected_layout(const Mirror& mirror) {
  std::vector<std::string> files{
      "assets/indexes/7.json",
      "libraries/com/example/alpha/1.0/alpha-1.0.jar",
      "libraries/com/example/gamma/2.0/gamma-2.0.jar",
      "versions/1.0-test/1.0-test.jar",
      "versions/1.0-test/natives/.extracted",
      "versions/1.0-test/natives/libjinput.so",
      "versions/1.0-test/natives/liblwjgl.so",
      "versions/1.0-test/natives/linux/x64/org/lwjgl/liblwjgl.so.sha1",
  };
  for (const std::string& body : mirror.asset_bodies) {
    const std::string hash = crypto::sha1_hex(body);
    files.push_back("assets/objects/" + hash.substr(0, 2) + "/" + hash);
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Installer, FreshInstallThenSecondRunWithOnlyThreeRequests) {
  Mirror mirror;
  test::TempDir dir;
  const fsys::path game = dir / "game";
  auto recorder = std::make_shared<Recorder>();

  auto installed =
      ensure_version_installed(recorder, mirror.services(), game, "1.0-test", {host_target(), 4});
  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_EQ(recorder->texts(), first_run_texts);
  EXPECT_EQ(files_under(game), expected_layout(mirror));
  EXPECT_EQ(installed->main_class, "net.minecraft.client.main.Main");
  EXPECT_EQ(installed->classpath,
            (std::vector<fsys::path>{game / "versions/1.0-test/1.0-test.jar",
                                     game / "libraries/com/example/alpha/1.0/alpha-1.0.jar",
                                     game / "libraries/com/example/gamma/2.0/gamma-2.0.jar",
                                     game / "libraries/com/example/gamma/2.0/gamma-2.0.jar"}));
  EXPECT_EQ(installed->assets_dir, game / "assets");
  EXPECT_EQ(installed->asset_index_id, "7");
  EXPECT_EQ(installed->natives_dir, game / "versions/1.0-test/natives");
  EXPECT_EQ(installed->java_major, 17u);
  EXPECT_EQ(test::read_text(game / "versions/1.0-test/1.0-test.jar"), mirror.client);
  EXPECT_EQ(test::read_text(game / "versions/1.0-test/natives/.extracted"),
            "ok\nlibjinput.so\nliblwjgl.so\n");
  EXPECT_EQ(test::read_text(game / "versions/1.0-test/natives/libjinput.so"), "old");
  EXPECT_EQ(test::read_text(game / "versions/1.0-test/natives/liblwjgl.so"), "modern");
  EXPECT_EQ(test::read_text(game / "assets/indexes/7.json"), mirror.files.at("/indexes/7.json"));
  EXPECT_EQ(mirror.server.request_count(),
            3u + 1u + 2u + 2u + 120u);  // documents, client, jars, natives, objects

  mirror.server.clear_requests();
  recorder->clear();
  auto again = ensure_version_installed(recorder, mirror.services(), game, "1.0-test");
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(recorder->texts(), second_run_texts);
  EXPECT_EQ(again->classpath, installed->classpath);
  std::vector<std::string> paths;
  for (const auto& request : mirror.server.requests()) paths.push_back(request.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/mc/game/version_manifest_v2.json", "/v/1.0-test.json",
                                             "/indexes/7.json"}));
  EXPECT_EQ(files_under(game), expected_layout(mirror));
}

TEST(Installer, RepairsWhatFailsItsTestAndKeepsPresentObjects) {
  Mirror mirror;
  test::TempDir dir;
  const fsys::path game = dir / "game";
  ASSERT_TRUE(ensure_version_installed(nullptr, mirror.services(), game, "1.0-test"));
  const std::string hash = crypto::sha1_hex(mirror.asset_bodies[0]);
  test::write_text(game / "libraries/com/example/alpha/1.0/alpha-1.0.jar", "damaged");
  test::write_text(game / "assets/objects" / hash.substr(0, 2) / hash, "changed but present");
  fsys::remove(game / "versions/1.0-test/natives/.extracted");
  mirror.server.clear_requests();
  auto recorder = std::make_shared<Recorder>();
  ASSERT_TRUE(ensure_version_installed(recorder, mirror.services(), game, "1.0-test"));
  EXPECT_EQ(test::read_text(game / "libraries/com/example/alpha/1.0/alpha-1.0.jar"), "alpha");
  EXPECT_EQ(test::read_text(game / "assets/objects" / hash.substr(0, 2) / hash), "changed but present");
  EXPECT_TRUE(fsys::exists(game / "versions/1.0-test/natives/.extracted"));
  // Three documents, the damaged jar, and both natives jars again.
  EXPECT_EQ(mirror.server.request_count(), 6u);
  auto texts = recorder->texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Bibliothèque native 4/6..."), texts.end());
}

// A version an earlier build installed holds its marker and its libraries
// only in sub-folders, not at the top where every loader looks: the next run
// extracts its natives again, and the run after it fetches none.
TEST(Installer, LibrariesLeftInSubFoldersAreExtractedAgainOnce) {
  Mirror mirror;
  test::TempDir dir;
  const fsys::path game = dir / "game";
  const fsys::path natives = game / "versions/1.0-test/natives";
  ASSERT_TRUE(ensure_version_installed(nullptr, mirror.services(), game, "1.0-test"));
  fsys::remove(natives / "liblwjgl.so");
  fsys::remove(natives / "libjinput.so");
  test::write_text(natives / "linux/x64/org/lwjgl/liblwjgl.so", "modern");
  test::write_text(natives / "linux/libjinput.so", "old");

  mirror.server.clear_requests();
  auto recorder = std::make_shared<Recorder>();
  ASSERT_TRUE(ensure_version_installed(recorder, mirror.services(), game, "1.0-test"));
  auto texts = recorder->texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Bibliothèque native 4/6..."), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Bibliothèque native 5/6..."), texts.end());
  EXPECT_EQ(mirror.server.request_count(), 3u + 2u);  // documents, both natives jars
  EXPECT_EQ(test::read_text(natives / "liblwjgl.so"), "modern");
  EXPECT_EQ(test::read_text(natives / "libjinput.so"), "old");
  EXPECT_EQ(test::read_text(natives / ".extracted"), "ok\nlibjinput.so\nliblwjgl.so\n");

  mirror.server.clear_requests();
  recorder->clear();
  ASSERT_TRUE(ensure_version_installed(recorder, mirror.services(), game, "1.0-test"));
  EXPECT_EQ(recorder->texts(), second_run_texts);
  EXPECT_EQ(mirror.server.request_count(), 3u);
}

// A library deleted from the top since the last run, or a marker of an
// earlier build that names none: the next run fetches and extracts the
// natives again and writes the marker naming them; the run after it
// fetches no natives jar.
TEST(Installer, NativesWhoseMarkerNamesAMissingLibraryAreExtractedAgainOnce) {
  const struct {
    const char* label;
    std::function<void(const fsys::path& natives)> spoil;
  } cases[] = {
      {"a library gone", [](const fsys::path& natives) { fsys::remove(natives / "liblwjgl.so"); }},
      {"every library gone",
       [](const fsys::path& natives) {
         fsys::remove(natives / "liblwjgl.so");
         fsys::remove(natives / "libjinput.so");
       }},
      {"an earlier build's marker",
       [](const fsys::path& natives) { test::write_text(natives / ".extracted", "ok"); }},
  };
  for (const auto& c : cases) {
    Mirror mirror;
    test::TempDir dir;
    const fsys::path game = dir / "game";
    const fsys::path natives = game / "versions/1.0-test/natives";
    ASSERT_TRUE(ensure_version_installed(nullptr, mirror.services(), game, "1.0-test"));
    c.spoil(natives);

    mirror.server.clear_requests();
    ASSERT_TRUE(ensure_version_installed(nullptr, mirror.services(), game, "1.0-test"));
    EXPECT_EQ(mirror.server.request_count(), 3u + 2u) << c.label;  // documents, both natives jars
    EXPECT_EQ(test::read_text(natives / "liblwjgl.so"), "modern") << c.label;
    EXPECT_EQ(test::read_text(natives / "libjinput.so"), "old") << c.label;
    EXPECT_EQ(test::read_text(natives / ".extracted"), "ok\nlibjinput.so\nliblwjgl.so\n") << c.label;

    mirror.server.clear_requests();
    ASSERT_TRUE(ensure_version_installed(nullptr, mirror.services(), game, "1.0-test"));
    EXPECT_EQ(mirror.server.request_count(), 3u) << c.label;
    EXPECT_EQ(files_under(game), expected_layout(mirror)) << c.label;
  }
}

TEST(Installer, UnknownOrUnsafeIdsFailAsNotFoundAndWriteNothing) {
  for (const std::string id : {"9.9", "../escape", "a/b", "a\\b", "..", ".", ""}) {
    Mirror mirror;
    mirror.manifest["versions"].push_back({{"id", id},
                                           {"type", "release"},
                                           {"url", mirror.server.url() + "/v/1.0-test.json"},
                                           {"releaseTime", "r"}});
    if (id == "9.9") mirror.manifest["versions"].erase(2);
    mirror.publish();
    test::TempDir dir;
    auto recorder = std::make_shared<Recorder>();
    auto installed = ensure_version_installed(recorder, mirror.services(), dir / "game", id);
    ASSERT_FALSE(installed) << id;
    EXPECT_EQ(installed.error().text(), "version " + id + " introuvable dans le manifest Mojang");
    EXPECT_EQ(recorder->texts(), std::vector<std::string>{"Récupération des infos de " + id + "..."});
    EXPECT_TRUE(files_under(dir.path()).empty()) << id;
    EXPECT_EQ(mirror.server.request_count(), 1u) << id;
  }
}

struct FailureCase {
  const char* label;
  std::function<void(Mirror&)> spoil;
  std::function<std::string(const Mirror&)> text;
  std::vector<std::string> texts;  // the progress of the failed run
};

class InstallFailures : public testing::TestWithParam<FailureCase> {};

// Each failure gives its text, stops the progress where the document order
// says, and leaves no partial file behind.
TEST_P(InstallFailures, StopAtTheFirstFailureInDocumentOrder) {
  Mirror mirror;
  GetParam().spoil(mirror);
  test::TempDir dir;
  auto recorder = std::make_shared<Recorder>();
  auto installed =
      ensure_version_installed(recorder, mirror.services(), dir / "game", "1.0-test", {host_target(), 8});
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().text(), GetParam().text(mirror));
  EXPECT_EQ(recorder->texts(), GetParam().texts);
  for (const std::string& file : files_under(dir.path())) {
    EXPECT_EQ(file.find(".tmp-"), std::string::npos) << file;
    EXPECT_TRUE(file.starts_with("game/")) << file;
  }
  EXPECT_FALSE(fsys::exists(dir / "game/versions/1.0-test/natives/.extracted"));
}

std::vector<std::string> texts_until(const std::string& last) {
  std::vector<std::string> out;
  for (const std::string& text : first_run_texts) {
    out.push_back(text);
    if (text == last) break;
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallFailures,
    testing::Values(
        FailureCase{"library_404_first_in_order",
                    [](Mirror& m) {
                      m.server.get("/lib/alpha-1.0.jar", Reply{404, "<html>nope</html>", "text/html"});
                      m.server.get("/lib/gamma-2.0.jar", Reply{404, "<html>nope</html>", "text/html"});
                    },
                    [](const Mirror& m) {
                      return "erreur réseau: HTTP status client error (404 Not Found) for url (" +
                             m.server.url() + "/lib/alpha-1.0.jar)";
                    },
                    texts_until("Bibliothèque 1/6...")},
        FailureCase{"client_wrong_digest",
                    [](Mirror& m) {
                      m.server.get("/client.jar", Reply{200, "tampered", "application/java-archive"});
                    },
                    [](const Mirror& m) {
                      return "erreur réseau: empreinte SHA-1 inattendue pour " + m.server.url() +
                             "/client.jar (attendue " + crypto::sha1_hex(m.client) + ", reçue " +
                             crypto::sha1_hex("tampered") + ")";
                    },
                    texts_until("Téléchargement du client...")},
        FailureCase{"library_past_its_size",
                    [](Mirror& m) {
                      m.document["libraries"][0]["downloads"]["artifact"]["size"] = 3;
                      m.publish();
                    },
                    [](const Mirror& m) {
                      return "erreur réseau: taille inattendue pour " + m.server.url() +
                             "/lib/alpha-1.0.jar (attendue 3 octets, reçue 5)";
                    },
                    texts_until("Bibliothèque 1/6...")},
        FailureCase{"broken_natives_jar",
                    [](Mirror& m) {
                      const std::string junk = "<html>not a jar</html>";
                      m.document["libraries"][3]["downloads"]["artifact"]["sha1"] = crypto::sha1_hex(junk);
                      m.files["/lib/lwjgl-natives-linux.jar"] = junk;
                      m.publish();
                    },
                    [](const Mirror&) {
                      return std::string("erreur de parsing: jar de natives invalide: Not a zip archive");
                    },
                    texts_until("Bibliothèque native 4/6...")},
        FailureCase{"version_document_not_json",
                    [](Mirror& m) {
                      m.server.get("/v/1.0-test.json", Reply{200, "<html>", "text/html"});
                    },
                    [](const Mirror&) { return std::string("erreur réseau: error decoding response body"); },
                    texts_until("Récupération des infos de 1.0-test...")}),
    [](const auto& info) { return std::string(info.param.label); });

// Where object 7 falls in the index decides which asset texts come first, so
// this failure is checked on its own.
TEST(Installer, AnAssetFailureEndsBeforeTheLastText) {
  Mirror mirror;
  const std::string hash = crypto::sha1_hex(mirror.asset_bodies[7]);
  mirror.server.get("/assets/" + hash.substr(0, 2) + "/" + hash, Reply{500, "", "text/plain"});
  test::TempDir dir;
  auto recorder = std::make_shared<Recorder>();
  auto installed = ensure_version_installed(recorder, mirror.services(), dir / "game", "1.0-test");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().text(),
            "erreur réseau: HTTP status server error (500 Internal Server Error) for url (" +
                mirror.server.url() + "/assets/" + hash.substr(0, 2) + "/" + hash + ")");
  auto texts = recorder->texts();
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "Installation terminée."), texts.end());
  EXPECT_FALSE(fsys::exists(dir / "game/assets/objects" / hash.substr(0, 2) / hash));
  EXPECT_TRUE(fsys::exists(dir / "game/versions/1.0-test/natives/.extracted"));  // the library step had ended
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Real indexes list some hashes under several names (17 has 3,905 entries
// for 3,882 hashes) and documents may write digests in upper case.
TEST(Installer, AHashListedTwiceIsFetchedOnceAndDigestsIgnoreCase) {
  Mirror mirror;
  json::Value objects = json::Value::object();
  for (int i = 0; i < 120; ++i) {
    const int source = i == 50 ? 10 : i == 7 ? 0 : i;  // 50 repeats 10, 7 repeats 0
    const std::string body = "object " + std::to_string(source);
    std::string hash = crypto::sha1_hex(body);
    if (i == 119) hash = upper(hash);
    char name[16];
    std::snprintf(name, sizeof name, "d/%03d", i);
    objects[name] = {{"hash", hash}, {"size", body.size()}};
    mirror.files["/assets/" + hash.substr(0, 2) + "/" + hash] = body;
  }
  mirror.files["/indexes/7.json"] = json::compact(json::Value{{"objects", objects}});
  mirror.document["libraries"][0]["downloads"]["artifact"]["sha1"] = upper(crypto::sha1_hex("alpha"));
  mirror.publish();
  test::TempDir dir;
  auto recorder = std::make_shared<Recorder>();
  auto installed =
      ensure_version_installed(recorder, mirror.services(), dir / "game", "1.0-test", {host_target(), 8});
  ASSERT_TRUE(installed) << installed.error().text();

  std::vector<std::string> asset_texts;
  for (const std::string& text : recorder->texts())
    if (text.starts_with("Assets ")) asset_texts.push_back(text);
  // Object 50 is already there at its turn when objects come one at a time: no text.
  EXPECT_EQ(asset_texts, (std::vector<std::string>{"Assets 0/120...", "Assets 100/120..."}));
  std::map<std::string, int> asset_requests;
  for (const auto& request : mirror.server.requests())
    if (request.path.starts_with("/assets/")) ++asset_requests[request.path];
  EXPECT_EQ(asset_requests.size(), 118u);
  for (const auto& [path, count] : asset_requests) EXPECT_EQ(count, 1) << path;

  mirror.server.clear_requests();
  ASSERT_TRUE(ensure_version_installed(nullptr, mirror.services(), dir / "game", "1.0-test"));
  EXPECT_EQ(mirror.server.request_count(), 3u);  // the upper-case digest matches the present jar
}

// The log4j configuration of documents from 1.7 on: fetched and checked like
// a library, kept while it passes, and named on the result.
TEST(Installer, PutsTheLoggingConfigurationInPlaceAndGivesItsArgument) {
  Mirror mirror;
  const std::string config = "<Configuration status=\"WARN\"></Configuration>";
  mirror.files["/log/client-1.12.xml"] = config;
  mirror.document["logging"] = {{"client",
                                 {{"argument", "-Dlog4j.configurationFile=${path}"},
                                  {"file",
                                   {{"id", "client-1.12.xml"},
                                    {"sha1", crypto::sha1_hex(config)},
                                    {"size", config.size()},
                                    {"url", mirror.server.url() + "/log/client-1.12.xml"}}},
                                  {"type", "log4j2-xml"}}}};
  mirror.publish();
  test::TempDir dir;
  const fsys::path file = dir / "game/assets/log_configs/client-1.12.xml";
  auto installed = ensure_version_installed(nullptr, mirror.services(), dir / "game", "1.0-test");
  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_EQ(installed->logging_argument, "-Dlog4j.configurationFile=" + file.string());
  EXPECT_EQ(test::read_text(file), config);

  test::write_text(file, "<Configuration/>");  // a changed file is put right
  mirror.server.clear_requests();
  ASSERT_TRUE(ensure_version_installed(nullptr, mirror.services(), dir / "game", "1.0-test"));
  EXPECT_EQ(test::read_text(file), config);
  EXPECT_EQ(mirror.server.request_count(), 4u);
  mirror.server.clear_requests();
  ASSERT_TRUE(ensure_version_installed(nullptr, mirror.services(), dir / "game", "1.0-test"));
  EXPECT_EQ(mirror.server.request_count(), 3u);  // in place: not fetched

  mirror.server.get("/log/client-1.12.xml", Reply{200, "<Configuration/>", "text/xml"});
  fsys::remove(file);
  auto tampered = ensure_version_installed(nullptr, mirror.services(), dir / "game", "1.0-test");
  ASSERT_FALSE(tampered);
  EXPECT_TRUE(tampered.error().text().starts_with("erreur réseau: empreinte SHA-1 inattendue pour "))
      << tampered.error().text();
  EXPECT_FALSE(fsys::exists(file));
}

TEST(Installer, ALoggingConfigurationOutsideItsFolderOrOfAnotherKindIsPassedOver) {
  for (const auto& [id, argument] : std::vector<std::pair<std::string, std::string>>{
           {"../../escape.xml", "-Dlog4j.configurationFile=${path}"},
           {"a/b.xml", "-Dlog4j.configurationFile=${path}"},
           {"client.xml", "-javaagent:${path}"}}) {
    Mirror mirror;
    mirror.files["/log/x.xml"] = "x";
    mirror.document["logging"] = {{"client",
                                   {{"argument", argument},
                                    {"file",
                                     {{"id", id},
                                      {"sha1", crypto::sha1_hex("x")},
                                      {"size", 1},
                                      {"url", mirror.server.url() + "/log/x.xml"}}}}}};
    mirror.publish();
    test::TempDir dir;
    auto installed = ensure_version_installed(nullptr, mirror.services(), dir / "game", "1.0-test");
    ASSERT_TRUE(installed) << id << ": " << installed.error().text();
    EXPECT_FALSE(installed->logging_argument) << id;
    EXPECT_FALSE(fsys::exists(dir / "game/assets/log_configs")) << id;
    for (const std::string& file : files_under(dir.path())) EXPECT_TRUE(file.starts_with("game/")) << file;
  }
}

TEST(Installer, AnInvalidAssetIndexIsWrittenThenRefused) {
  for (const auto& [body, message] : std::vector<std::pair<std::string, std::string>>{
           {"{\"objects\": [1,", "erreur de parsing: index des assets invalide: "},
           {"{\n  \"other\": {}\n}",
            "erreur de parsing: index des assets invalide: missing field `objects` at line 3 column 1"},
       }) {
    Mirror mirror;
    mirror.server.get("/indexes/7.json", Reply{200, body});
    test::TempDir dir;
    auto installed = ensure_version_installed(nullptr, mirror.services(), dir / "game", "1.0-test");
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().text().starts_with(message)) << installed.error().text();
    EXPECT_NE(installed.error().text().find(" at line "), std::string::npos) << installed.error().text();
    EXPECT_EQ(test::read_text(dir / "game/assets/indexes/7.json"), body);
  }
}

TEST(Installer, AnIndexAnsweredWithAnErrorStatusIsNotWritten) {
  Mirror mirror;
  mirror.server.get("/indexes/7.json", Reply{404, "{\"objects\":{}}"});
  test::TempDir dir;
  auto installed = ensure_version_installed(nullptr, mirror.services(), dir / "game", "1.0-test");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().text(), "erreur réseau: HTTP status client error (404 Not Found) for url (" +
                                          mirror.server.url() + "/indexes/7.json)");
  EXPECT_FALSE(fsys::exists(dir / "game/assets/indexes/7.json"));
}

TEST(Installer, NamesThatWouldLeaveTheirFolderArePassedOver) {
  Mirror mirror;
  const std::string escape_body = "escape";
  mirror.files["/lib/escape.jar"] = escape_body;
  mirror.document["libraries"].push_back(
      {{"name", "..:..:..:..@jar"},
       {"downloads",
        {{"artifact",
          {{"url", mirror.server.url() + "/lib/escape.jar"}, {"sha1", crypto::sha1_hex(escape_body)}}}}}});
  mirror.document["libraries"].push_back(
      {{"name", "x:y"},  // no Maven path: the name itself, "x/y", stays inside
       {"downloads",
        {{"artifact",
          {{"url", mirror.server.url() + "/lib/escape.jar"}, {"sha1", crypto::sha1_hex(escape_body)}}}}}});
  mirror.document["libraries"].push_back(
      {{"name", "g:..:1"},
       {"downloads",
        {{"artifact",
          {{"url", mirror.server.url() + "/lib/escape.jar"}, {"sha1", crypto::sha1_hex(escape_body)}}}}}});
  mirror.document["assetIndex"]["id"] = "../../../index";
  json::Value index = json::Value::parse(mirror.files.at("/indexes/7.json"));
  index["objects"]["evil"] = {{"hash", "../../../../../evil"}};
  index["objects"]["short"] = {{"hash", "a"}};
  index["objects"]["backslash"] = {{"hash", "..\\..\\evil"}};
  mirror.files["/indexes/7.json"] = json::compact(index);
  mirror.natives_modern =
      test::build_zip({{"../../../../natives-escape.so", "x"}, {"/tmp/abs.so", "y"}, {"ok.so", "z"}});
  mirror.files["/lib/lwjgl-natives-linux.jar"] = mirror.natives_modern;
  mirror.document["libraries"][3]["downloads"]["artifact"]["sha1"] = crypto::sha1_hex(mirror.natives_modern);
  mirror.document["libraries"][3]["downloads"]["artifact"]["size"] = mirror.natives_modern.size();
  mirror.publish();
  test::TempDir dir;
  auto recorder = std::make_shared<Recorder>();
  auto installed = ensure_version_installed(recorder, mirror.services(), dir / "game", "1.0-test");
  ASSERT_TRUE(installed) << installed.error().text();
  for (const std::string& file : files_under(dir.path())) EXPECT_TRUE(file.starts_with("game/")) << file;
  EXPECT_FALSE(fsys::exists(dir / "game/assets/indexes/index.json"));
  EXPECT_TRUE(fsys::exists(dir / "game/libraries/x/y"));
  EXPECT_TRUE(fsys::exists(dir / "game/versions/1.0-test/natives/ok.so"));
  EXPECT_EQ(installed->classpath.size(), 5u);
  EXPECT_EQ(recorder->texts().back(), "Installation terminée.");
}

}  // namespace
}  // namespace velmora::versions
