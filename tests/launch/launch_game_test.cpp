/*
 * Runs launches from stored profile to finished game, inside a temporary folder, against a mirror
 * that stands in for the download services, with a fake game in place of the real one. A test
 * first publishes what it needs on the mirror, then builds the launcher's state, then launches;
 * the result comes back as nothing or as an error text. What the game did is read from the log it
 * leaves in its working folder, and how far the launch got is read from the recorded progress
 * texts. Since the game is a separate process, tests wait for its closing line before they compare
 * the log.
 */
#include "launch/launch_game.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "game_helpers.h"
#include "launch/game_log.h"
#include "mirror.h"
#include "support/modpack_state.h"

namespace velmora::launch {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using test::eventually;
using test::file_contains;

// Members are destroyed in reverse order of declaration, so the state goes before the mirror whose
// services it was given, and the temporary folder goes last.
class LaunchGame : public testing::Test {
 protected:
  // An empty `game_dir` selects the "game" folder of the temporary folder; any other text is
  // stored as given, which lets a test pass a relative path. The mirror's services are read here,
  // so a test that replaces the mirror must do so before this call. A second call replaces the
  // state but keeps the folder, the mirror and the progress texts recorded so far.
  void make_state(std::vector<modpacks::InstalledModpack> modpacks = {}, std::string game_dir = {}) {
    app::AppSettings settings;
    settings.ram_mb = 256;  // the least these GC flags accept
    settings.game_dir = game_dir.empty() ? (dir_ / "game").string() : game_dir;
    app::PersistedState profiles;
    // The one stored profile. Its UUID must come out unchanged after "--uuid" in the game's
    // arguments.
    profiles.profiles = {
        {"p-1", "Steve", "8667ba71-b85a-4004-af54-457a9734eed7", app::AuthKind::Offline, std::nullopt}};
    profiles.active_id = "p-1";
    modpacks::PersistedModpacks store{std::move(modpacks), (dir_ / "config" / "modpacks.json").string()};
    state_ =
        std::make_unique<app::AppState>(app::Environment{dir_ / "config", dir_ / "data", mirror_->services(),
                                                         crypto::Sealer(dir_ / "keys" / "seal.key")},
                                        std::move(settings), std::move(store), std::move(profiles));
  }

  // Reduces the launcher's error to its text, so that a test can compare the whole result with one
  // expected value. Needs `make_state` first, since it dereferences `state_`.
  std::expected<void, std::string> launch(std::string version,
                                          std::optional<std::string> modpack = std::nullopt,
                                          std::string profile = "p-1") {
    auto launched =
        launch_game(*state_, window_, {std::move(profile), std::move(version), std::move(modpack)}, options_);
    if (!launched) return std::unexpected(launched.error().text());
    return {};
  }

  // `mods_dir` is also the folder the game runs in, so a test finds the log of a modpack launch
  // there.
  static modpacks::InstalledModpack modpack(std::string id, std::string loader,
                                            std::optional<std::string> loader_version, std::string mods_dir) {
    return test::custom_modpack(std::move(id), std::move(loader), std::move(loader_version), mods_dir);
  }

  // Matches a whole progress text, not a part of one, among those of all launches the test has
  // made.
  bool sent(const std::string& text) {
    const auto texts = recorder_->texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  test::TempDir dir_;
  std::unique_ptr<test::Mirror> mirror_ = std::make_unique<test::Mirror>();
  std::unique_ptr<app::AppState> state_;
  // Kept beside `window_` so that tests can read what was sent through it. `window_` is
  // initialised from it and must stay declared after it.
  std::shared_ptr<test::ProgressRecorder> recorder_ = std::make_shared<test::ProgressRecorder>();
  progress::Window window_ = recorder_;
  LaunchOptions options_{WatchOptions{60s, 5s}};  // the fake game ends at once, which ends the watch
};

// The mirror's request count shows that the profile is looked up before anything is downloaded,
// and the empty recorder that no progress is announced either.
TEST_F(LaunchGame, AnUnknownProfileFailsBeforeAnyRequest) {
  make_state();
  EXPECT_EQ(launch("1.20.1", std::nullopt, "nobody"), std::unexpected(std::string("Profil introuvable")));
  EXPECT_EQ(mirror_->server.request_count(), 0u);
  EXPECT_TRUE(recorder_->texts().empty());
}

TEST_F(LaunchGame, AVanillaLaunchStartsTheGameInTheGameFolder) {
  make_state();
  ASSERT_EQ(launch("1.20.1"), (std::expected<void, std::string>{}));
  const stdfs::path log = dir_ / "game" / stdout_log_name;
  ASSERT_TRUE(eventually([&] { return file_contains(log, "fake-game end"); }));
  const auto args = test::printed_arguments(log);
  const std::vector<std::string> expected{"--username",    "Steve",
                                          "--uuid",        "8667ba71-b85a-4004-af54-457a9734eed7",
                                          "--accessToken", "00000000000000000000000000000000",
                                          "--userType",    "legacy",
                                          "--version",     "1.20.1",
                                          "--versionType", "release",
                                          "--gameDir",     ".",
                                          "--assetsDir",   (dir_ / "game" / "assets").string(),
                                          "--assetIndex",  "5"};
  EXPECT_EQ(args, expected);
  // The newline right after the jar makes this an exact check: a further classpath entry would put
  // a ":" there.
  EXPECT_TRUE(file_contains(
      log, "fake-game classpath=" + (dir_ / "game" / "versions/1.20.1/1.20.1.jar").string() + "\n"));

  // The Java search is the last text, so it comes after the install has reported its end.
  const auto texts = recorder_->texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts.front(), "Récupération des infos de 1.20.1...");
  EXPECT_EQ(texts.back(), "Recherche d'une installation Java 17...");
  EXPECT_TRUE(sent("Installation terminée."));
}

// Pins which error wins when several apply. "no-version" also has an unknown loader, yet the
// missing version is reported; "capital" shows that loader names are compared with their case.
// Most cases stop right after the Java search, while the two installer cases get one step further
// and fail when no installer is found.
TEST_F(LaunchGame, ModpackFailuresComeAfterTheInstallInTheirOrder) {
  const std::string pack_dir = (dir_ / "data" / "modpacks" / "m").string();
  make_state({modpack("no-version", "inconnu", std::nullopt, pack_dir),
              modpack("unknown", "inconnu", "1", pack_dir), modpack("capital", "Fabric", "0.15.11", pack_dir),
              modpack("forge", "forge", "47.2.0", pack_dir),
              modpack("neoforge", "neoforge", "21.1.1", pack_dir)});
  const std::string java_search = "Recherche d'une installation Java 17...";
  const struct {
    const char* modpack_id;
    std::string text;
    std::string last_progress;
  } cases[] = {
      {"missing", "modpack introuvable", java_search},
      {"", "modpack introuvable", java_search},
      {"no-version", "version de loader manquante pour ce modpack", java_search},
      {"unknown", "Loader \"inconnu\" non supporté.", java_search},
      {"capital", "Loader \"Fabric\" non supporté.", java_search},
      {"forge", "aucun installeur forge 47.2.0 trouvé pour Minecraft 1.20.1",
       "Téléchargement de l'installeur forge 47.2.0..."},
      {"neoforge", "aucun installeur neoforge 21.1.1 trouvé pour Minecraft 1.20.1",
       "Téléchargement de l'installeur neoforge 21.1.1..."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(launch("1.20.1", c.modpack_id), std::unexpected(c.text)) << c.modpack_id;
    // The recorder is not cleared between cases, so only its last text belongs for certain to the
    // launch just made.
    EXPECT_EQ(recorder_->texts().back(), c.last_progress) << c.modpack_id;
  }
  // The version was installed although each launch failed, and no log in the modpack's folder
  // means that no game was started there.
  EXPECT_TRUE(stdfs::exists(dir_ / "game" / "versions/1.20.1/1.20.1.jar"));
  EXPECT_FALSE(stdfs::exists(stdfs::path(pack_dir) / stdout_log_name));
}

// Both the version and the modpack are wrong here, and the version's error is the one returned.
// The two spaces in the message are where the empty version was inserted.
TEST_F(LaunchGame, AnEmptyVersionFailsInTheInstallBeforeTheModpack) {
  make_state();
  auto launched = launch("", "missing");
  ASSERT_FALSE(launched.has_value());
  EXPECT_EQ(launched.error(), "version  introuvable dans le manifest Mojang");
}

TEST_F(LaunchGame, ARelativeGameFolderIsTakenFromTheCurrentFolder) {
  make_state({}, "games");
  const stdfs::path before = stdfs::current_path();
  // The current folder belongs to the whole process. It is put back before the first assertion,
  // because a failed ASSERT returns at once and would leave later tests in a folder that is about
  // to be removed.
  stdfs::current_path(dir_.path());
  auto launched = launch("1.20.1");
  stdfs::current_path(before);
  ASSERT_TRUE(launched.has_value()) << launched.error();
  EXPECT_TRUE(stdfs::exists(dir_ / "games" / "versions/1.20.1/1.20.1.jar"));
  // The text spans two printed lines, the option and its value, so it also proves that the
  // relative "games" reached the game as an absolute path.
  EXPECT_TRUE(eventually([&] {
    return file_contains(dir_ / "games" / stdout_log_name,
                         "--assetsDir\narg=" + (dir_ / "games" / "assets").string());
  }));
}

TEST_F(LaunchGame, AFabricModpackRunsTheLoaderInItsOwnFolder) {
  mirror_->publish_fabric("1.20.1", "0.15.11");
  const stdfs::path pack_dir = dir_ / "data" / "modpacks" / "abc";
  make_state({modpack("abc", "fabric", "0.15.11", pack_dir.string())});
  ASSERT_EQ(launch("1.20.1", "abc"), (std::expected<void, std::string>{}));

  const stdfs::path log = pack_dir / stdout_log_name;
  ASSERT_TRUE(eventually([&] { return file_contains(log, "fake-game end"); }));
  // `rfind` with position 0 can only match at the very start: the loader's main class ran first
  // and the fake game after it.
  EXPECT_EQ(test::read_text(log).rfind("fake-loader started\n", 0), 0u);
  const stdfs::path loader_jar =
      dir_ / "game" / "libraries/velmora/test/fake-loader/0.15.11/fake-loader-0.15.11.jar";
  EXPECT_TRUE(
      file_contains(log, "fake-game classpath=" + (dir_ / "game" / "versions/1.20.1/1.20.1.jar").string() +
                             ":" + loader_jar.string() + "\n"));
  EXPECT_TRUE(file_contains(log, "fake-game cwd=" + pack_dir.string() + "\n"));

  const auto texts = recorder_->texts();
  const std::vector<std::string> tail(texts.end() - 4, texts.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Recherche d'une installation Java 17...",
                                            "Récupération du profil fabric 0.15.11...",
                                            "Bibliothèque fabric 1/1...", "fabric 0.15.11 installé."}));
}

// A loader that ships a newer copy of one of the game's libraries (legacy
// Forge's guava and commons-lang3) must not have the game's older copy found
// before its own.
TEST_F(LaunchGame, ALoaderLibraryTakesThePlaceOfTheGamesCopy) {
  mirror_->add_game_library("com.google.guava", "guava", "15.0", "guava 15");
  mirror_->add_game_library("org.apache.commons", "commons-lang3", "3.1", "lang3 3.1");
  mirror_->add_game_library("net.sf.jopt-simple", "jopt-simple", "4.5", "jopt");
  // The loader names commons-lang3 before guava, the reverse of the game's order, so the expected
  // classpath can tell whose order was kept.
  mirror_->publish_fabric("1.20.1", "0.15.11",
                          {{"org.apache.commons:commons-lang3:3.3.2", "lang3 3.3.2"},
                           {"com.google.guava:guava:17.0", "guava 17"}});
  const stdfs::path pack_dir = dir_ / "data" / "modpacks" / "abc";
  make_state({modpack("abc", "fabric", "0.15.11", pack_dir.string())});
  ASSERT_EQ(launch("1.20.1", "abc"), (std::expected<void, std::string>{}));

  const stdfs::path log = pack_dir / stdout_log_name;
  ASSERT_TRUE(eventually([&] { return file_contains(log, "fake-game end"); }));
  const stdfs::path libraries = dir_ / "game" / "libraries";
  // A replaced library keeps the place of the game's copy: guava 17.0 stands where 15.0 was and
  // commons-lang3 3.3.2 where 3.1 was. jopt-simple, which the loader does not name, stays as it
  // is, and the loader's own jar, which has no counterpart in the game, goes to the end.
  const std::string classpath =
      (dir_ / "game" / "versions/1.20.1/1.20.1.jar").string() + ":" +
      (libraries / "com/google/guava/guava/17.0/guava-17.0.jar").string() + ":" +
      (libraries / "org/apache/commons/commons-lang3/3.3.2/commons-lang3-3.3.2.jar").string() + ":" +
      (libraries / "net/sf/jopt-simple/jopt-simple/4.5/jopt-simple-4.5.jar").string() + ":" +
      (libraries / "velmora/test/fake-loader/0.15.11/fake-loader-0.15.11.jar").string();
  EXPECT_TRUE(file_contains(log, "fake-game classpath=" + classpath + "\n")) << test::read_text(log);
}

// "modpacks.json" may be edited by hand or copied from elsewhere: the game
// (and its logs) never run in a folder that is not the launcher's own.
TEST_F(LaunchGame, AModpackFolderOutsideTheModpacksFolderIsRefused) {
  // With the loader available, a refusal cannot be mistaken for a failed loader download.
  mirror_->publish_fabric("1.20.1", "0.15.11");
  const stdfs::path modpacks = dir_ / "data" / "modpacks";
  const stdfs::path elsewhere = dir_ / "elsewhere";
  stdfs::create_directories(elsewhere);
  stdfs::create_directories(modpacks);
  stdfs::create_directory_symlink(elsewhere, modpacks / "link");
  test::write_text(modpacks / "file", "not a folder");
  // In order: a plain path outside, one that climbs out with "..", a link that leads out, a folder
  // below that link, a folder below a regular file, the modpacks folder itself, a relative path
  // and an empty one. A comparison of path prefixes alone would let the second, third and fourth
  // through.
  const std::vector<std::string> folders{elsewhere.string(),
                                         (modpacks / ".." / ".." / "elsewhere").string(),
                                         (modpacks / "link").string(),
                                         (modpacks / "link" / "inner").string(),
                                         (modpacks / "file" / "inner").string(),
                                         modpacks.string(),
                                         "data/modpacks/relative",
                                         ""};
  std::vector<modpacks::InstalledModpack> records;
  // The index ties a record to its folder: "m3" is the one below the link.
  for (std::size_t i = 0; i < folders.size(); ++i)
    records.push_back(modpack("m" + std::to_string(i), "fabric", "0.15.11", folders[i]));
  make_state(std::move(records));
  for (std::size_t i = 0; i < folders.size(); ++i) {
    // The message quotes the folder as it was stored, not the path it resolves to.
    EXPECT_EQ(launch("1.20.1", "m" + std::to_string(i)),
              std::unexpected("erreur disque: le dossier du modpack \"" + folders[i] +
                              "\" n'est pas dans le dossier des modpacks \"" + modpacks.string() + "\""))
        << folders[i];
  }
  EXPECT_TRUE(stdfs::is_empty(elsewhere));  // no log, no folder made through the link
  EXPECT_FALSE(stdfs::exists(dir_ / "data" / "modpacks" / "relative"));
  EXPECT_FALSE(stdfs::exists(dir_ / stdout_log_name));
}

// Both loaders share one game folder, so the second launch finds the game's version already there,
// but each has its own modpack folder and thus its own log.
TEST_F(LaunchGame, AForgeLikeModpackStartsItsLoader) {
  const struct {
    const char* loader;
    const char* version;
  } cases[] = {{"forge", "47.2.0"}, {"neoforge", "21.1.248"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loader);
    mirror_->publish_forge(c.loader, "1.20.1", c.version);
    const stdfs::path pack_dir = dir_ / "data" / "modpacks" / c.loader;
    // Replaces the state of the previous round, so the store holds only this round's modpack.
    make_state({modpack(c.loader, c.loader, c.version, pack_dir.string())});
    ASSERT_EQ(launch("1.20.1", c.loader), (std::expected<void, std::string>{}));

    const stdfs::path log = pack_dir / stdout_log_name;
    ASSERT_TRUE(eventually([&] { return file_contains(log, "fake-game end"); }));
    EXPECT_EQ(test::read_text(log).rfind("fake-loader started\n", 0), 0u);
    const std::string version(c.version);
    const stdfs::path loader_jar =
        dir_ / "game" /
        ("libraries/velmora/test/fake-loader/" + version + "/fake-loader-" + version + ".jar");
    // The loader's library after the version's, listed once although the loader names it twice.
    EXPECT_TRUE(
        file_contains(log, "fake-game classpath=" + (dir_ / "game" / "versions/1.20.1/1.20.1.jar").string() +
                               ":" + loader_jar.string() + "\n"));
    const auto args = test::printed_arguments(log);
    ASSERT_GE(args.size(), 2u);
    // The loader's game arguments come after the launcher's own, so they are the last two.
    EXPECT_EQ(std::vector<std::string>(args.end() - 2, args.end()),
              (std::vector<std::string>{"--fml.version", version}));
    EXPECT_EQ(recorder_->texts().back(), "Modloader installé.");
  }
}

TEST_F(LaunchGame, NoFittingJavaNamesTheVersionToInstall) {
  // Replaces the mirror before the state is made, since the state takes its services from it. The
  // version now asks for Java 99 instead of 17, and the test holds only on a machine without Java
  // 99 or later.
  mirror_ = std::make_unique<test::Mirror>(99);
  make_state();
  EXPECT_EQ(launch("1.20.1"),
            std::unexpected(
                std::string("aucune installation Java 99+ trouvée sur ce système. Installe un JDK 99 (par "
                            "ex. Eclipse Temurin/Adoptium) et relance.")));
}

}  // namespace
}  // namespace velmora::launch
