// Old games and old loaders through the launch, as the real ones expect them:
// the launch wrapper only on the Java it can run on, and assets by name
// before 1.7.3. From the real documents of a1.0.4 and 1.7.10, the real
// indexes' names and the real legacy Forge 1.7.10 install profile.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "game_helpers.h"
#include "java/error.h"
#include "launch/game_log.h"
#include "launch/launch_game.h"
#include "mirror.h"
#include "platform/crypto/digest.h"
#include "platform/process/capture.h"
#include "support/modpack_state.h"
#include "support/served_index.h"
#include "support/zip_builder.h"

namespace velmora::launch {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;

const stdfs::path fake_wrapper_jar = VELMORA_FAKE_WRAPPER_JAR;
const stdfs::path fake_java8_jar = VELMORA_FAKE_JAVA8_JAR;
const std::string small_jar = test::build_zip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}});
const std::string steve_uuid = "8667ba71-b85a-4004-af54-457a9734eed7";

// A stand-in Java 8 installed under `root` (root/jdk8/bin/java), faked as the
// Java search's tests fake runtimes: a script that answers "-version" with
// Java 8's banner. Anything else it runs on this machine's Java with a system
// class loader that is a URLClassLoader over the class path, as Java 8's is,
// and notes each such run in `runs`.
stdfs::path install_fake_java8(const stdfs::path& root, const stdfs::path& runs) {
  const stdfs::path program = root / "jdk8" / "bin" / "java";
  test::write_text(program,
                   "#!/bin/sh\n"
                   "if [ \"$1\" = -version ]; then\n"
                   "  echo 'openjdk version \"1.8.0_392\"' >&2\n"
                   "  echo 'OpenJDK Runtime Environment (build 1.8.0_392-b08)' >&2\n"
                   "  exit 0\n"
                   "fi\n"
                   "echo run >> '" +
                       runs.string() + "'\nexec '" + test::real_java.string() + "' -Xbootclasspath/a:'" +
                       fake_java8_jar.string() +
                       "' -Djava.system.class.loader=velmora.fakejava.UrlSystemClassLoader \"$@\"\n");
  ::chmod(program.c_str(), 0755);
  return program;
}

// A library of a version document, served by the game's libraries service.
nlohmann::json served_library(test::Mirror& mirror, const std::string& coordinate, const std::string& jar) {
  const std::string path = test::Mirror::maven_file(coordinate);
  mirror.server.get("/libraries/" + path, test::answer(200, jar, "application/java-archive"));
  return {{"name", coordinate},
          {"downloads",
           {{"artifact",
             {{"path", path},
              {"url", mirror.server.url() + "/libraries/" + path},
              {"sha1", crypto::sha1_hex(jar)},
              {"size", jar.size()}}}}}};
}

// `served` as the document's asset index `id`, with its objects.
void serve_index(test::Mirror& mirror, nlohmann::json& document, const std::string& id,
                 const test::ServedIndex& served) {
  const std::string path = "/v1/packages/indexes/" + id + ".json";
  document["assetIndex"]["id"] = id;
  document["assetIndex"]["url"] = mirror.server.url() + path;
  mirror.server.get(path, test::answer(200, served.index.dump()));
  for (const auto& [name, body] : served.bodies)
    mirror.server.get("/assets/" + test::ServedIndex::object_path(body),
                      test::answer(200, body, "application/octet-stream"));
}

// The real a1.0.4 document (the launch wrapper its main class), with the
// stand-in wrapper as its launch wrapper library.
void publish_a1_0_4(test::Mirror& mirror, const test::ServedIndex* index = nullptr) {
  mirror.publish_shaped("a1.0.4", [&](nlohmann::json& document) {
    document["libraries"] = {
        served_library(mirror, "net.minecraft:launchwrapper:1.5", test::read_text(fake_wrapper_jar))};
    if (index) serve_index(mirror, document, "pre-1.6", *index);
  });
}

// 1.6.4: shaped like 1.7.10 with 1.6.4's own template, and `index` as its
// asset index when given.
void publish_1_6_4(test::Mirror& mirror, const char* index_id = nullptr,
                   const test::ServedIndex* index = nullptr) {
  mirror.publish_shaped(
      "1.6.4",
      [&](nlohmann::json& document) {
        if (index) serve_index(mirror, document, index_id, *index);
        document["minecraftArguments"] =
            "--username ${auth_player_name} --session ${auth_session} --version ${version_name} --gameDir "
            "${game_directory} --assetsDir ${game_assets}";
      },
      "1.7.10");
}

// The real legacy Forge 1.7.10 installer profile for `game_version`, its
// libraries on the mirror as small jars whose checksums are those of what is
// served; launchwrapper 1.12 is the stand-in wrapper.
void publish_legacy_forge(test::Mirror& mirror, const std::string& game_version) {
  nlohmann::json profile = nlohmann::json::parse(
      test::read_text(test::fixture("loaders/forge/1.7.10-10.13.4.1614-1.7.10.install_profile.json")));
  for (nlohmann::json& library : profile["versionInfo"]["libraries"]) {
    const std::string name = library["name"];
    const std::string jar =
        name == "net.minecraft:launchwrapper:1.12" ? test::read_text(fake_wrapper_jar) : small_jar;
    if (library.contains("checksums")) library["checksums"] = {crypto::sha1_hex(jar)};
    const std::string base = library.contains("url") ? "/forge-maven/" : "/libraries/";
    if (library.contains("url")) library["url"] = mirror.server.url() + base;
    mirror.server.get(base + test::Mirror::maven_file(name),
                      test::answer(200, jar, "application/java-archive"));
  }
  const std::string universal = profile["install"]["filePath"];
  mirror.publish_forge_installer(
      "forge", game_version, "10.13.4.1614",
      test::build_zip({{"install_profile.json", profile.dump()}, {universal, small_jar}}));
}

// The value after `option` in the game's arguments.
std::string option_value(const std::vector<std::string>& args, const std::string& option) {
  const auto found = std::find(args.begin(), args.end(), option);
  return found == args.end() || found + 1 == args.end() ? "" : *(found + 1);
}

class OldGames : public testing::Test {
 protected:
  // This machine's Java (17) is found; with `java8`, a stand-in Java 8 beside it.
  void make_state(bool java8, std::vector<modpacks::InstalledModpack> modpacks = {}) {
    services::Services services = mirror_.services();
    if (java8) {
      install_fake_java8(dir_ / "jvm8", runs_);
      services.java_roots.push_back((dir_ / "jvm8").string());
    }
    state_ = test::modpack_state(dir_, std::move(services), std::move(modpacks));
    {
      auto settings = state_->settings.lock();
      settings->ram_mb = 256;  // the least these GC flags accept
      settings->game_dir = game_.string();
    }
    state_->profiles.lock()->profiles = {profile_};
  }

  std::expected<void, std::string> launch(const std::string& version,
                                          std::optional<std::string> modpack = std::nullopt) {
    // The fake game ends at once, which ends the watch.
    auto launched = launch_game(*state_, recorder_, {"p-1", version, std::move(modpack)}, {{60s, 5s}});
    if (!launched) return std::unexpected(launched.error().text());
    return {};
  }

  // The output of the game started in `folder`, once it has ended.
  static std::string game_output(const stdfs::path& folder) {
    const stdfs::path log = folder / stdout_log_name;
    EXPECT_TRUE(test::eventually([&] { return test::file_contains(log, "fake-game end"); })) << log;
    return test::read_text(log);
  }

  // How many times the stand-in Java 8 has run something else than its probe.
  std::size_t java8_runs() const {
    const std::string text = stdfs::exists(runs_) ? test::read_text(runs_) : "";
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  app::Profile profile_{"p-1", "Steve", steve_uuid, app::AuthKind::Offline, std::nullopt};
  test::TempDir dir_;
  const stdfs::path game_ = dir_ / "game";
  const stdfs::path pack_dir_ = dir_ / "data" / "modpacks" / "forge-pack";
  const stdfs::path runs_ = dir_ / "java8-runs";
  test::Mirror mirror_{8};  // the old documents ask for Java 8
  std::unique_ptr<app::AppState> state_;
  std::shared_ptr<test::ProgressRecorder> recorder_ = std::make_shared<test::ProgressRecorder>();
};

struct WrapperCase {
  const char* name;
  const char* version;  // a1.0.4: the wrapper is its main class; 1.7.10: its own
  bool forge;           // played with a legacy Forge, whose main class is the wrapper
  bool java8;           // a Java 8 beside this machine's 17
  bool starts;          // else "aucune installation Java 8+ ..." and nothing started
  bool on_java8;        // the runtime it started on
};

void PrintTo(const WrapperCase& c, std::ostream* out) { *out << c.name; }

class LaunchWrapper : public OldGames, public testing::WithParamInterface<WrapperCase> {};

TEST_P(LaunchWrapper, RunsOnlyOnTheJavaOfItsVersion) {
  const WrapperCase& c = GetParam();
  publish_a1_0_4(mirror_);
  mirror_.publish_shaped("1.7.10");
  if (c.forge) publish_legacy_forge(mirror_, c.version);
  make_state(c.java8,
             c.forge ? std::vector{test::custom_modpack("forge-pack", "forge", "10.13.4.1614", pack_dir_)}
                     : std::vector<modpacks::InstalledModpack>{});
  const stdfs::path folder = c.forge ? pack_dir_ : game_;

  auto launched = launch(c.version, c.forge ? std::optional<std::string>("forge-pack") : std::nullopt);
  if (!c.starts) {
    EXPECT_EQ(launched, std::unexpected(java::JavaNotFound{8}.text()));
    EXPECT_FALSE(stdfs::exists(folder / stdout_log_name));
    EXPECT_EQ(java8_runs(), 0u);
    return;
  }
  ASSERT_TRUE(launched) << launched.error();
  const std::string output = game_output(folder);
  const bool through_wrapper = c.forge || std::string(c.version) == "a1.0.4";
  EXPECT_EQ(output.find("fake-wrapper started\n") != std::string::npos, through_wrapper) << output;
  EXPECT_EQ(java8_runs(), c.on_java8 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, LaunchWrapper,
    testing::Values(WrapperCase{"WrapperWithOnlyJava17", "a1.0.4", false, false, false, false},
                    WrapperCase{"WrapperBesideJava8", "a1.0.4", false, true, true, true},
                    WrapperCase{"OwnMainClassOnJava17", "1.7.10", false, false, true, false},
                    WrapperCase{"LegacyForgeWithOnlyJava17", "1.7.10", true, false, false, false},
                    WrapperCase{"LegacyForgeBesideJava8", "1.7.10", true, true, true, true}),
    [](const testing::TestParamInfo<WrapperCase>& info) { return std::string(info.param.name); });

// The stand-in fails where the real wrapper does, and runs where it runs.
TEST_F(OldGames, TheStandInWrapperDiesOnJava17AndRunsOnJava8) {
  const std::string classpath = fake_wrapper_jar.string() + ":" + test::fake_game_jar.string();
  const stdfs::path java8 = install_fake_java8(dir_ / "jvm8", runs_);
  for (const stdfs::path& java : {test::real_java, java8}) {
    auto ran =
        process::run_capture({java.string(), "-cp", classpath, "net.minecraft.launchwrapper.Launch"}, 60s);
    ASSERT_TRUE(ran) << java;
    const bool newer = java == test::real_java;
    EXPECT_EQ(ran->status.value == 0, !newer) << java << ran->err;
    EXPECT_EQ(ran->err.find("java.lang.ClassCastException") != std::string::npos, newer) << ran->err;
    EXPECT_EQ(ran->out.find("fake-game end") != std::string::npos, !newer) << ran->out;
  }
}

struct SessionCase {
  const char* name;
  const char* version;
  bool signed_in;                  // a Microsoft profile with a token, else an offline one
  std::vector<std::string> first;  // the game's first arguments
  std::size_t count;               // how many it gets in all
  bool through_wrapper;            // the wrapper's plain words begin with the first two
};

void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.name; }

class PlayerSession : public OldGames, public testing::WithParamInterface<SessionCase> {};

// Before 1.6 the player's name and the session are the first two words that
// are not options, where the wrapper's tweakers take them; from 1.6 on the
// game reads "--username" and the rest by name.
TEST_P(PlayerSession, ReachesTheGameWhereItReadsThem) {
  const SessionCase& c = GetParam();
  publish_a1_0_4(mirror_);
  publish_1_6_4(mirror_);
  mirror_.publish_shaped("1.7.10");
  if (c.signed_in) profile_ = {"p-1", "Steve", steve_uuid, app::AuthKind::Microsoft, "eyJ-token"};
  make_state(true);

  auto launched = launch(c.version);
  ASSERT_TRUE(launched) << launched.error();
  const std::string output = game_output(game_);
  const auto printed = test::printed_arguments(game_ / stdout_log_name);
  ASSERT_GE(printed.size(), c.first.size()) << output;
  EXPECT_EQ(std::vector<std::string>(printed.begin(), printed.begin() + c.first.size()), c.first) << output;
  EXPECT_EQ(printed.size(), c.count) << output;
  EXPECT_EQ(option_value(printed, "--accessToken"),
            c.signed_in ? "eyJ-token" : "00000000000000000000000000000000");
  const auto words = test::printed_lines(game_ / stdout_log_name, "fake-wrapper word=");
  if (!c.through_wrapper) {
    EXPECT_TRUE(words.empty()) << output;
    return;
  }
  ASSERT_GE(words.size(), 2u) << output;
  EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + 2),
            std::vector<std::string>(c.first.begin(), c.first.begin() + 2));
}

const std::string signed_in_session = "token:eyJ-token:" + steve_uuid;

// The nine fixed pairs, and what each template adds: a1.0.4 its two words and
// "--tweakClass", 1.6.4 "--session", 1.7.10 "--userProperties".
INSTANTIATE_TEST_SUITE_P(
    Versions, PlayerSession,
    testing::Values(
        SessionCase{"AlphaOffline", "a1.0.4", false, {"Steve", "-", "--username", "Steve"}, 22, true},
        SessionCase{
            "AlphaSignedIn", "a1.0.4", true, {"Steve", signed_in_session, "--username", "Steve"}, 22, true},
        SessionCase{
            "Release164Offline", "1.6.4", false, {"--username", "Steve", "--uuid", steve_uuid}, 20, false},
        SessionCase{
            "Release1710SignedIn", "1.7.10", true, {"--username", "Steve", "--uuid", steve_uuid}, 20, false}),
    [](const testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

struct AssetsCase {
  const char* name;
  const char* version;
  const char* index;  // the real index served, its id too; none: the mirror's own "5"-like one
  bool forge;         // played with a legacy Forge
  bool by_name;       // read by name: "--assetsDir" is assets/virtual/<index>
  bool to_resources;  // and the game folder's "resources" holds them too
};

void PrintTo(const AssetsCase& c, std::ostream* out) { *out << c.name; }

class OldAssets : public OldGames, public testing::WithParamInterface<AssetsCase> {};

TEST_P(OldAssets, TheGameFindsEachObjectByItsName) {
  const AssetsCase& c = GetParam();
  const std::string version = c.version;
  std::optional<test::ServedIndex> served;
  if (c.index) served = test::served_index(c.index, 40);
  if (version == "a1.0.4") {
    publish_a1_0_4(mirror_, &*served);
  } else if (version == "1.6.4") {
    // 1.6 to 1.7.2: the "legacy" index.
    publish_1_6_4(mirror_, c.index, &*served);
  } else {
    mirror_.publish_shaped(version);
  }
  if (c.forge) publish_legacy_forge(mirror_, version);
  make_state(true, c.forge
                       ? std::vector{test::custom_modpack("forge-pack", "forge", "10.13.4.1614", pack_dir_)}
                       : std::vector<modpacks::InstalledModpack>{});

  auto launched = launch(version, c.forge ? std::optional<std::string>("forge-pack") : std::nullopt);
  ASSERT_TRUE(launched) << launched.error();
  const stdfs::path folder = c.forge ? pack_dir_ : game_;
  game_output(folder);
  const auto printed = test::printed_arguments(folder / stdout_log_name);
  if (!c.by_name) {
    EXPECT_EQ(option_value(printed, "--assetsDir"), (game_ / "assets").string());
    EXPECT_EQ(option_value(printed, "--assetIndex"), version);
    EXPECT_FALSE(stdfs::exists(game_ / "assets" / "virtual"));
    return;
  }
  const stdfs::path assets_dir = option_value(printed, "--assetsDir");
  EXPECT_EQ(assets_dir, game_ / "assets" / "virtual" / c.index);
  EXPECT_EQ(option_value(printed, "--assetIndex"), c.index);
  for (const auto& [name, body] : served->bodies) {
    EXPECT_EQ(test::read_text(assets_dir / name), body) << name;
    if (c.to_resources) {
      EXPECT_EQ(test::read_text(game_ / "resources" / name), body) << name;
    }
  }
  EXPECT_EQ(stdfs::exists(game_ / "resources"), c.to_resources);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, OldAssets,
    testing::Values(AssetsCase{"Legacy16", "1.6.4", "legacy", false, true, false},
                    AssetsCase{"LegacyForgeOn16", "1.6.4", "legacy", true, true, false},
                    AssetsCase{"Pre16", "a1.0.4", "pre-1.6", false, true, true},
                    AssetsCase{"OwnIndexOf1710", "1.7.10", nullptr, false, false, false}),
    [](const testing::TestParamInfo<AssetsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::launch
