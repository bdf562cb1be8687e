#include "launch/spawn_game.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "game_helpers.h"
#include "launch/command_line.h"
#include "launch/game_log.h"
#include "support/planted_descriptors.h"

namespace velmora::launch {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using test::eventually;
using test::file_contains;

class SpawnGame : public testing::Test {
 protected:
  SpawnGame() {
    params_.profile = {"p1", "Steve", "uuid-1", app::AuthKind::Offline, std::nullopt};
    params_.version_id = "1.20.1";
    params_.main_class = "net.minecraft.client.main.Main";
    params_.classpath = {test::fake_game_jar};
    params_.assets_dir = dir_ / "game" / "assets";
    params_.asset_index_id = "5";
    params_.natives_dir = dir_ / "game" / "natives";
    params_.java_path = test::real_java;
    params_.game_dir = dir_ / "game";
    params_.working_dir = dir_ / "play";
    params_.ram_mb = 256;  // the least these GC flags accept; the whole heap is pre-touched
  }

  // What the fake game does, through its control file in the working folder.
  void tell_game(const std::string& properties) {
    test::write_text(params_.working_dir / "fake-game.properties", properties);
  }

  stdfs::path log(std::string_view name) { return params_.working_dir / name; }

  test::TempDir dir_;
  LaunchParams params_;
  WatchOptions watch_{60s, 5s};  // an early end stops the watch at once
};

TEST_F(SpawnGame, ExitZeroIsSuccessAndTheGameGetsItsCommandLine) {
  params_.extra_game_args = {"--extra", "${auth_player_name}"};
  auto started = spawn_game(params_, watch_);
  ASSERT_TRUE(started.has_value()) << started.error().text();
  ASSERT_TRUE(eventually([&] { return file_contains(log(stdout_log_name), "fake-game end"); }));
  const std::vector<std::string> args = test::printed_arguments(log(stdout_log_name));
  const std::vector<std::string> all = game_arguments(params_);
  const auto main_at = std::find(all.begin(), all.end(), params_.main_class);
  ASSERT_NE(main_at, all.end());
  EXPECT_EQ(args, std::vector<std::string>(main_at + 1, all.end()));  // JVM options went to the JVM
  EXPECT_TRUE(file_contains(log(stdout_log_name), "fake-game cwd=" + params_.working_dir.string() + "\n"));
  EXPECT_TRUE(stdfs::is_directory(params_.game_dir));
}

TEST_F(SpawnGame, AnEarlyFailureShowsTheErrorLog) {
  tell_game("exit=1\nstdout=some output\nstderr=Exception in thread main: boom\n");
  auto started = spawn_game(params_, watch_);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().kind, LaunchError::Kind::exited_early);
  EXPECT_EQ(started.error().text(),
            "le jeu a quitté immédiatement après le lancement (code 1). Sortie Java :\n"
            "Exception in thread main: boom\n");
}

TEST_F(SpawnGame, ABlankErrorLogShowsTheOutputLogInstead) {
  const struct {
    const char* properties;
  } cases[] = {{"exit=1\nstdout=only on stdout\n"}, {"exit=1\nstdout=only on stdout\nstderr=\\n \\t \\n\n"}};
  for (const auto& c : cases) {
    tell_game(c.properties);
    auto started = spawn_game(params_, watch_);
    ASSERT_FALSE(started.has_value()) << c.properties;
    EXPECT_EQ(started.error().text().rfind(
                  "le jeu a quitté immédiatement après le lancement (code 1). Sortie Java :\n"
                  "fake-game cwd=",
                  0),
              0u)
        << started.error().text();
    EXPECT_EQ(started.error().output, test::read_text(log(stdout_log_name)));
    EXPECT_NE(started.error().output.find("only on stdout\nfake-game end\n"), std::string::npos);
  }
}

TEST_F(SpawnGame, AGameKilledByASignalIsAnEarlyExit) {
  const stdfs::path java = dir_ / "crashing-java";
  test::write_text(java, "#!/bin/sh\necho 'fatal error' >&2\nkill -SEGV $$\n");
  ::chmod(java.c_str(), 0755);
  params_.java_path = java;
  auto started = spawn_game(params_, watch_);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(
      started.error().text(),
      "le jeu a quitté immédiatement après le lancement (code signal 11). Sortie Java :\nfatal error\n");
}

TEST_F(SpawnGame, AGameThatKeepsRunningIsSuccessAndItsLogsKeepFilling) {
  tell_game("keep=true\n");
  auto started = spawn_game(params_, {300ms, 200ms});
  ASSERT_TRUE(started.has_value()) << started.error().text();
  // The launch has returned; the copies go on while the game writes.
  EXPECT_TRUE(eventually([&] { return file_contains(log(stdout_log_name), "tick 5\n"); }));
  EXPECT_FALSE(file_contains(log(stdout_log_name), "fake-game end"));
  test::write_text(params_.working_dir / "fake-game.stop", "");
  EXPECT_TRUE(eventually([&] { return file_contains(log(stdout_log_name), "fake-game end"); }));
}

TEST_F(SpawnGame, AMissingJavaIsAStartFailureAndNoLogIsCreated) {
  params_.java_path = dir_ / "no-java" / "bin" / "java";
  auto started = spawn_game(params_, watch_);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().text(),
            "erreur au lancement du processus: No such file or directory (os error 2)");
  EXPECT_FALSE(stdfs::exists(log(stdout_log_name)));
  EXPECT_FALSE(stdfs::exists(log(stderr_log_name)));
}

TEST_F(SpawnGame, AWorkingFolderThatCannotBeMadeStartsNothing) {
  test::write_text(dir_ / "blocker", "a file where a folder should go");
  params_.working_dir = dir_ / "blocker" / "play";
  auto started = spawn_game(params_, watch_);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().kind, LaunchError::Kind::spawn);
  EXPECT_EQ(started.error().text(), "erreur au lancement du processus: Not a directory (os error 20)");
}

TEST_F(SpawnGame, TheNextLaunchEmptiesBothLogs) {
  test::write_text(log(stdout_log_name), "old output of an earlier game\n");
  test::write_text(log(stderr_log_name), "old errors of an earlier game\n");
  auto started = spawn_game(params_, watch_);
  ASSERT_TRUE(started.has_value()) << started.error().text();
  ASSERT_TRUE(eventually([&] { return file_contains(log(stdout_log_name), "fake-game end"); }));
  EXPECT_FALSE(file_contains(log(stdout_log_name), "earlier game"));
  EXPECT_FALSE(file_contains(log(stderr_log_name), "earlier game"));
}

// The JVM opens descriptors of its own (jars, its modules file), so the test
// looks for what the launcher planted, by target, and for the three streams.
TEST_F(SpawnGame, TheGameInheritsOnlyTheStandardStreams) {
  const test::PlantedDescriptors planted;
  tell_game("fds=true\n");
  auto started = spawn_game(params_, watch_);
  ASSERT_TRUE(started.has_value()) << started.error().text();
  ASSERT_TRUE(eventually([&] { return file_contains(log(stdout_log_name), "fake-game end"); }));
  const auto seen = test::printed_descriptors(log(stdout_log_name));
  ASSERT_TRUE(seen.contains("0") && seen.contains("1") && seen.contains("2"))
      << test::read_text(log(stdout_log_name));
  EXPECT_TRUE(seen.at("1").starts_with("pipe:[")) << seen.at("1");
  EXPECT_TRUE(seen.at("2").starts_with("pipe:[")) << seen.at("2");
  for (const auto& [fd, target] : seen)
    for (const std::string& leaked : planted.targets()) EXPECT_NE(target, leaked) << "descriptor " << fd;
}

// Each log is the owner's only, whatever stood at its name before; a link or
// a pipe there is replaced, and what it led to is left untouched.
TEST_F(SpawnGame, LogsAreOwnerOnlyAndWhatStoodAtTheirNameIsReplaced) {
  const struct {
    const char* label;
    std::function<void(const stdfs::path&)> before;
  } cases[] = {
      {"nothing", [](const stdfs::path&) {}},
      {"an older wider log",
       [](const stdfs::path& at) {
         test::write_text(at, "old\n");
         stdfs::permissions(at, stdfs::perms(0644));
       }},
      {"a link to another file", [&](const stdfs::path& at) { stdfs::create_symlink(dir_ / "victim", at); }},
      {"a dangling link", [&](const stdfs::path& at) { stdfs::create_symlink(dir_ / "nowhere", at); }},
      {"a second name of another file",
       [&](const stdfs::path& at) { stdfs::create_hard_link(dir_ / "victim", at); }},
      {"a named pipe", [](const stdfs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    stdfs::remove_all(params_.working_dir);
    stdfs::create_directories(params_.working_dir);
    test::write_text(dir_ / "victim", "not the game's\n");
    stdfs::remove(dir_ / "nowhere");
    for (std::string_view name : {stdout_log_name, stderr_log_name}) c.before(log(name));
    tell_game("stderr=to the error log\n");
    auto started = spawn_game(params_, watch_);
    ASSERT_TRUE(started.has_value()) << c.label << ": " << started.error().text();
    ASSERT_TRUE(eventually([&] { return file_contains(log(stdout_log_name), "fake-game end"); })) << c.label;
    ASSERT_TRUE(eventually([&] { return file_contains(log(stderr_log_name), "to the error log"); }))
        << c.label;
    for (std::string_view name : {stdout_log_name, stderr_log_name}) {
      const stdfs::file_status status = stdfs::symlink_status(log(name));
      EXPECT_EQ(status.type(), stdfs::file_type::regular) << c.label << " " << name;
      EXPECT_EQ(status.permissions(), stdfs::perms(0600)) << c.label << " " << name;
    }
    EXPECT_EQ(test::read_text(dir_ / "victim"), "not the game's\n") << c.label;
    EXPECT_FALSE(stdfs::exists(dir_ / "nowhere")) << c.label;
  }
}

}  // namespace
}  // namespace velmora::launch
