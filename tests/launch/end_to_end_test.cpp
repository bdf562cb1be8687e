// The launch through the real bridge and start-up: the harness binary runs one
// command per process in a portable folder, against a loopback mirror, with
// real Java and the fake game.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game_helpers.h"
#include "launch/game_log.h"
#include "mirror.h"
#include "support/forge_installer.h"
#include "support/portable_harness.h"

namespace velmora {
namespace {

namespace stdfs = std::filesystem;

class LaunchThroughHarness : public testing::Test {
 protected:
  LaunchThroughHarness() { test::write_text(harness_ / "config" / "services.json", mirror_.services_json()); }

  struct Run {
    int status = -1;
    std::string out;
    std::vector<std::string> progress;  // one text per line of standard error
  };

  Run run(const std::string& command, const std::string& arguments) {
    const test::HarnessRun ran = harness_.run({command, arguments});
    Run result{ran.status, ran.out, {}};
    std::size_t begin = 0;
    for (std::size_t end; (end = ran.err.find('\n', begin)) != std::string::npos; begin = end + 1)
      result.progress.push_back(ran.err.substr(begin, end - begin));
    return result;
  }

  nlohmann::json offline_profile(const std::string& username) {
    const Run saved = run("save_settings", R"({"ramMb": 256, "gameDir": ")" + (dir_ / "game").string() +
                                               R"(", "githubToken": ""})");
    EXPECT_EQ(saved.status, 0) << saved.out;
    const Run created = run("create_offline_profile", R"({"username": ")" + username + R"("})");
    EXPECT_EQ(created.status, 0) << created.out;
    return nlohmann::json::parse(created.out);
  }

  // An installed modpack in the store file, as the launcher writes it;
  // returns its folder, where the game runs.
  stdfs::path store_modpack(const std::string& id, const std::string& loader,
                            const std::string& loader_version) {
    const stdfs::path pack_dir = dir_ / "data" / "modpacks" / id;
    nlohmann::ordered_json record = {{"id", id},
                                     {"modrinth_project_id", ""},
                                     {"title", "Mon pack"},
                                     {"icon_url", nullptr},
                                     {"version_number", "personnalisé"},
                                     {"game_version", "1.20.1"},
                                     {"loader", loader},
                                     {"loader_version", loader_version},
                                     {"mods_dir", pack_dir.string()},
                                     {"source", "custom"},
                                     {"items", nlohmann::ordered_json::array()},
                                     {"velmora_repo", nullptr},
                                     {"velmora_release_tag", nullptr},
                                     {"velmora_is_publisher", nullptr}};
    test::write_text(dir_ / "config" / "modpacks.json",
                     nlohmann::ordered_json{{"modpacks", {record}}}.dump(2));
    return pack_dir;
  }

  test::PortableHarness harness_{VELMORA_INVOKE_PATH};
  const stdfs::path& dir_ = harness_.dir();
  test::Mirror mirror_;
};

TEST_F(LaunchThroughHarness, VanillaLaunchOfAnOfflineProfile) {
  const nlohmann::json profile = offline_profile("Steve");
  const Run launched = run(
      "launch_game", R"({"profileId": ")" + profile["id"].get<std::string>() + R"(", "version": "1.20.1"})");
  ASSERT_EQ(launched.status, 0) << launched.out;
  EXPECT_EQ(launched.out, "null\n");
  ASSERT_FALSE(launched.progress.empty());
  EXPECT_EQ(launched.progress.front(), "Récupération des infos de 1.20.1...");
  EXPECT_EQ(launched.progress.back(), "Recherche d'une installation Java 17...");
  const auto done = std::find(launched.progress.begin(), launched.progress.end(), "Installation terminée.");
  EXPECT_EQ(done, launched.progress.end() - 2);

  const auto args = test::printed_arguments(dir_ / "game" / launch::stdout_log_name);
  const std::vector<std::string> expected{"--username",    "Steve",
                                          "--uuid",        profile["uuid"].get<std::string>(),
                                          "--accessToken", "00000000000000000000000000000000",
                                          "--userType",    "legacy",
                                          "--version",     "1.20.1",
                                          "--versionType", "release",
                                          "--gameDir",     ".",
                                          "--assetsDir",   (dir_ / "game" / "assets").string(),
                                          "--assetIndex",  "5"};
  EXPECT_EQ(args, expected);
}

// Versions 1.7 to 1.16 (and later ones) name a log4j configuration: the game
// gets it, never log4j's default one.
TEST_F(LaunchThroughHarness, AVersionWithALoggingConfigurationGetsItsArgument) {
  mirror_.publish_shaped("1.12.2");
  const nlohmann::json profile = offline_profile("Steve");
  const Run launched = run(
      "launch_game", R"({"profileId": ")" + profile["id"].get<std::string>() + R"(", "version": "1.12.2"})");
  ASSERT_EQ(launched.status, 0) << launched.out;
  const stdfs::path config = dir_ / "game" / "assets" / "log_configs" / "client-1.12.xml";
  EXPECT_EQ(test::read_text(config), "<Configuration status=\"WARN\"/>");
  const stdfs::path log_file = dir_ / "game" / launch::stdout_log_name;
  ASSERT_TRUE(test::eventually([&] { return test::file_contains(log_file, "fake-game end"); }));
  const std::string log = test::read_text(log_file);
  const std::string line = "jvm=-Dlog4j.configurationFile=" + config.string() + "\n";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // Among the JVM's options, before the game's arguments.
  EXPECT_LT(log.find(line), log.find("arg=--username"));
}

TEST_F(LaunchThroughHarness, AVersionWithoutLoggingGetsNoSuchArgument) {
  const nlohmann::json profile = offline_profile("Steve");
  const Run launched = run(
      "launch_game", R"({"profileId": ")" + profile["id"].get<std::string>() + R"(", "version": "1.20.1"})");
  ASSERT_EQ(launched.status, 0) << launched.out;
  const stdfs::path log_file = dir_ / "game" / launch::stdout_log_name;
  ASSERT_TRUE(test::eventually([&] { return test::file_contains(log_file, "fake-game end"); }));
  const std::string log = test::read_text(log_file);
  EXPECT_NE(log.find("jvm=-Djava.library.path="), std::string::npos) << log;
  EXPECT_EQ(log.find("log4j"), std::string::npos) << log;
  EXPECT_FALSE(stdfs::exists(dir_ / "game" / "assets" / "log_configs"));
}

// A 1.7 client refuses to start without "--userProperties": the option its
// document's template names reaches the game after the fixed list.
TEST_F(LaunchThroughHarness, AnOldDocumentsRequiredOptionReachesTheGame) {
  mirror_.publish_old_version(
      "1.7.10",
      "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} "
      "--assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} "
      "--accessToken ${auth_access_token} --userProperties ${user_properties} "
      "--userType ${user_type}");
  const nlohmann::json profile = offline_profile("Steve");
  const Run launched = run(
      "launch_game", R"({"profileId": ")" + profile["id"].get<std::string>() + R"(", "version": "1.7.10"})");
  ASSERT_EQ(launched.status, 0) << launched.out;
  ASSERT_TRUE(test::eventually(
      [&] { return test::file_contains(dir_ / "game" / launch::stdout_log_name, "fake-game end"); }));
  const auto args = test::printed_arguments(dir_ / "game" / launch::stdout_log_name);
  const std::vector<std::string> expected{"--username",       "Steve",
                                          "--uuid",           profile["uuid"].get<std::string>(),
                                          "--accessToken",    "00000000000000000000000000000000",
                                          "--userType",       "legacy",
                                          "--version",        "1.7.10",
                                          "--versionType",    "release",
                                          "--gameDir",        ".",
                                          "--assetsDir",      (dir_ / "game" / "assets").string(),
                                          "--assetIndex",     "5",
                                          "--userProperties", "{}"};
  EXPECT_EQ(args, expected);
}

// Whatever the launcher process holds (connections of its HTTP layer, pipes,
// devices, and what its own parent left open) stays out of the game. Above
// the three streams, a plain JVM opens only files it reads (its modules, the
// jars, the listing of /proc): any socket, pipe, event or device there came
// from the launcher.
TEST_F(LaunchThroughHarness, TheGameInheritsNothingOfTheLauncher) {
  const nlohmann::json profile = offline_profile("Steve");
  test::write_text(dir_ / "game" / "fake-game.properties", "fds=true\n");
  const Run launched = run(
      "launch_game", R"({"profileId": ")" + profile["id"].get<std::string>() + R"(", "version": "1.20.1"})");
  ASSERT_EQ(launched.status, 0) << launched.out;
  const stdfs::path log = dir_ / "game" / launch::stdout_log_name;
  ASSERT_TRUE(test::eventually([&] { return test::file_contains(log, "fake-game end"); }));
  const auto seen = test::printed_descriptors(log);
  ASSERT_TRUE(seen.contains("1")) << test::read_text(log);
  for (const auto& [fd, target] : seen)
    if (std::stoi(fd) > 2) {
      EXPECT_TRUE(target.starts_with("/") && !target.starts_with("/dev/"))
          << "descriptor " << fd << " " << target;
    }
}

TEST_F(LaunchThroughHarness, FabricModpackFromTheStoreFile) {
  mirror_.publish_fabric("1.20.1", "0.15.11");
  const stdfs::path pack_dir = store_modpack("pack-1", "fabric", "0.15.11");
  const nlohmann::json profile = offline_profile("Alex");

  const Run launched = run("launch_game", R"({"profileId": ")" + profile["id"].get<std::string>() +
                                              R"(", "version": "1.20.1", "modpackId": "pack-1"})");
  ASSERT_EQ(launched.status, 0) << launched.out;
  EXPECT_EQ(launched.out, "null\n");
  const std::vector<std::string> tail(launched.progress.end() - 4, launched.progress.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Recherche d'une installation Java 17...",
                                            "Récupération du profil fabric 0.15.11...",
                                            "Bibliothèque fabric 1/1...", "fabric 0.15.11 installé."}));

  const stdfs::path log = pack_dir / launch::stdout_log_name;
  EXPECT_EQ(test::read_text(log).rfind("fake-loader started\n", 0), 0u);
  const auto args = test::printed_arguments(log);
  ASSERT_EQ(args.size(), 18u);
  EXPECT_EQ(args[1], "Alex");
  EXPECT_EQ(args[5], "00000000000000000000000000000000");
  EXPECT_EQ(args[17], "5");
}

// A Forge or NeoForge modpack whose loader comes from a modern installer on
// the loader's fake Maven. The installer's one client step (the fake
// processor, run with the Java the launch found) writes the loader's patched
// library, which nothing else serves; its server step would fail the install
// if it ran. The loader's version JSON names a library from the loader's
// default repository, one of the game's own, a repeat, and arguments with
// placeholders of the install and of the launch.
struct ForgeLikeCase {
  const char* loader;
  const char* version;
  const char* version_id;  // the installer's own name for it
  const char* repository;  // the default repository on the mirror
};

void PrintTo(const ForgeLikeCase& c, std::ostream* out) { *out << c.loader << " " << c.version; }

// The loader's install profile and version JSON, "@V@" standing for the
// loader version and "@ID@" for the installer's name of it.
constexpr const char* forge_like_profile = R"({"version": "@ID@", "json": "/version.json",
  "data": {"BINPATCH": {"client": "/data/client.lzma", "server": "/data/server.lzma"},
           "PATCHED": {"client": "[velmora.test:patched:@V@:client]", "server": ""}},
  "processors": [
    {"sides": ["client"], "jar": "velmora:fake-processor:1", "args": ["--output", "{PATCHED}", "{SIDE}"]},
    {"sides": ["server"], "jar": "velmora:fake-processor:1", "args": ["--exit", "9"]}],
  "libraries": [{"name": "velmora:fake-processor:1"}]})";

constexpr const char* forge_like_version_json = R"({"id": "@ID@", "inheritsFrom": "1.20.1",
  "mainClass": "velmora.fakeloader.Knot",
  "libraries": [{"name": "velmora.test:fake-loader:@V@"}, {"name": "org.ow2.asm:asm:9.5"},
                {"name": "velmora.test:fake-loader:@V@"}, {"name": "velmora.test:patched:@V@:client"}],
  "arguments": {
    "jvm": ["-Dvelmora.libraries=${library_directory}",
            "-Dvelmora.modules=${library_directory}/a.jar${classpath_separator}${library_directory}/b.jar",
            {"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": ["-XstartOnFirstThread"]},
            "-Dvelmora.version=${version_name}"],
    "game": ["--launchTarget", "forgeclient", "--fml.version", "@V@"]}})";

class ForgeLikeThroughHarness : public LaunchThroughHarness,
                                public testing::WithParamInterface<ForgeLikeCase> {
 protected:
  static std::string filled(std::string text, const ForgeLikeCase& c) {
    const std::pair<std::string_view, std::string_view> values[] = {{"@ID@", c.version_id},
                                                                    {"@V@", c.version}};
    for (const auto& [marker, value] : values)
      for (std::size_t at; (at = text.find(marker)) != std::string::npos;)
        text.replace(at, marker.size(), value);
    return text;
  }

  void publish_loader() {
    const ForgeLikeCase& c = GetParam();
    const std::string version = c.version;
    mirror_.publish_forge_installer(
        c.loader, "1.20.1", version,
        test::modern_installer(filled(forge_like_profile, c), filled(forge_like_version_json, c)));
    mirror_.server.get(
        std::string(c.repository) + "velmora/test/fake-loader/" + version + "/fake-loader-" + version +
            ".jar",
        test::answer(200, test::read_text(VELMORA_FAKE_LOADER_JAR), "application/java-archive"));
    mirror_.add_game_library("org.ow2.asm", "asm", "9.5", test::build_zip({{"asm.txt", "asm"}}));
  }

  std::size_t requests_to_loader_services() const {
    std::size_t count = 0;
    for (const test::RecordedRequest& request : mirror_.server.requests())
      if (request.path.starts_with("/forge/") || request.path.starts_with("/neoforge/")) ++count;
    return count;
  }
};

TEST_P(ForgeLikeThroughHarness, ModpackFromTheStoreFileStartsTheInstalledLoader) {
  const ForgeLikeCase& c = GetParam();
  const std::string version = c.version;
  publish_loader();
  const stdfs::path pack_dir = store_modpack("pack-1", c.loader, version);
  const nlohmann::json profile = offline_profile("Alex");
  const std::string launch_args = R"({"profileId": ")" + profile["id"].get<std::string>() +
                                  R"(", "version": "1.20.1", "modpackId": "pack-1"})";

  const Run launched = run("launch_game", launch_args);
  ASSERT_EQ(launched.status, 0) << launched.out;
  EXPECT_EQ(launched.out, "null\n");
  ASSERT_GE(launched.progress.size(), 7u);
  const std::vector<std::string> tail(launched.progress.end() - 7, launched.progress.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "Recherche d'une installation Java 17...",
                      "Téléchargement de l'installeur " + std::string(c.loader) + " " + version + "...",
                      "Téléchargement des libraries du modloader...",
                      "Préparation des données d'installation...", "Étape d'installation du modloader 1/2...",
                      "Finalisation de l'installation...", "Modloader installé."}));

  const stdfs::path log = pack_dir / launch::stdout_log_name;
  ASSERT_TRUE(test::eventually([&] { return test::file_contains(log, "fake-game end"); }));
  const std::string printed = test::read_text(log);
  // The loader's main class, which then starts the game.
  EXPECT_EQ(printed.rfind("fake-loader started\n", 0), 0u) << printed;
  // The version's entries first, then the loader's, each path once at its first place.
  const stdfs::path libraries = dir_ / "game" / "libraries";
  const std::string classpath =
      "fake-game classpath=" + (dir_ / "game" / "versions/1.20.1/1.20.1.jar").string() + ":" +
      (libraries / "org/ow2/asm/asm/9.5/asm-9.5.jar").string() + ":" +
      (libraries / ("velmora/test/fake-loader/" + version + "/fake-loader-" + version + ".jar")).string() +
      ":" +
      (libraries / ("velmora/test/patched/" + version + "/patched-" + version + "-client.jar")).string() +
      "\n";
  EXPECT_NE(printed.find(classpath), std::string::npos) << printed;
  // The loader's JVM arguments after the launcher's own, the install's
  // placeholders filled by the loader and the launch's by the launch; the
  // macOS-only one left out.
  const std::string loader_jvm = "jvm=-Dvelmora.libraries=" + libraries.string() +
                                 "\njvm=-Dvelmora.modules=" + libraries.string() +
                                 "/a.jar:" + libraries.string() + "/b.jar\njvm=-Dvelmora.version=1.20.1\n";
  EXPECT_NE(printed.find(loader_jvm), std::string::npos) << printed;
  EXPECT_LT(printed.find("jvm=-Djava.library.path="), printed.find(loader_jvm));
  EXPECT_EQ(printed.find("XstartOnFirstThread"), std::string::npos);
  // The loader's game arguments after the launcher's.
  const std::vector<std::string> expected{"--username",     "Alex",
                                          "--uuid",         profile["uuid"].get<std::string>(),
                                          "--accessToken",  "00000000000000000000000000000000",
                                          "--userType",     "legacy",
                                          "--version",      "1.20.1",
                                          "--versionType",  "release",
                                          "--gameDir",      ".",
                                          "--assetsDir",    (dir_ / "game" / "assets").string(),
                                          "--assetIndex",   "5",
                                          "--launchTarget", "forgeclient",
                                          "--fml.version",  version};
  EXPECT_EQ(test::printed_arguments(log), expected);

  // Installed: the next launch only reads what the first one left.
  mirror_.server.clear_requests();
  const Run again = run("launch_game", launch_args);
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.progress.back(), "Modloader déjà installé.");
  EXPECT_EQ(requests_to_loader_services(), 0u);
  ASSERT_TRUE(test::eventually([&] { return test::file_contains(log, "fake-game end"); }));
  EXPECT_EQ(test::read_text(log), printed);
}

INSTANTIATE_TEST_SUITE_P(
    Loaders, ForgeLikeThroughHarness,
    testing::Values(ForgeLikeCase{"forge", "47.1.0", "1.20.1-forge-47.1.0", "/forge/"},
                    ForgeLikeCase{"neoforge", "21.1.248", "neoforge-21.1.248", "/neoforge/releases/"}),
    [](const testing::TestParamInfo<ForgeLikeCase>& info) { return std::string(info.param.loader); });

}  // namespace
}  // namespace velmora
