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
#include "support/bounded_child.h"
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

// A Java that runs `script` (a shell script) in the working folder.
void use_script_as_java(LaunchParams& params, const stdfs::path& at, const std::string& script) {
  test::write_text(at, "#!/bin/sh\n" + script);
  ::chmod(at.c_str(), 0755);
  params.java_path = at;
}

// A game that puts a FIFO (whose opening waited for a writer for good) or a
// link to /dev/zero (read until memory ran out) at one of its logs before it
// fails: that log counts as empty, and the launch answers at once with the
// other.
TEST_F(SpawnGame, ALogTheGameMadeIntoNoFileIsReadAsEmptyAtOnce) {
  for (const std::string_view name : {stdout_log_name, stderr_log_name}) {
    for (const char* planted : {"mkfifo", "ln -s /dev/zero"}) {
      const std::string label = std::string(planted) + " " + std::string(name);
      stdfs::remove_all(params_.working_dir);
      // Once both logs hold what it wrote, the launcher has them open.
      use_script_as_java(
          params_, dir_ / "planting-java",
          "echo kept; echo kept >&2\n"
          "until grep -qs kept java-stdout.log && grep -qs kept java-stderr.log; do sleep 0.01; done\n"
          "rm " +
              std::string(name) + " && " + planted + " " + std::string(name) + "\nexit 1\n");
      const int code = test::run_bounded([&] {
        auto started = spawn_game(params_, watch_);
        return !started && started.error().output == "kept\n" ? 0 : 1;
      });
      EXPECT_EQ(code, 0) << label << (code < 0 ? ": ended by a signal" : ": not the other log's text");
    }
  }
}

// A game that fails after writing far more than an error text needs is shown
// with the end of its log: the last MiB, from the first whole character,
// after the count of the bytes left out.
TEST_F(SpawnGame, AnEarlyExitShowsTheEndOfALongLog) {
  const std::size_t shown = shown_log_bytes;
  const std::uint64_t x_count = std::uint64_t{64} << 20;
  const std::size_t e_count = 1'100'000;  // "é" twice a byte, then a line end: cut inside a character
  const struct {
    const char* label;
    std::string script;
    std::string output;
  } cases[] = {
      {"64 MiB of x",
       "printf begin >&2; head -c " + std::to_string(x_count) + " /dev/zero | tr '\\0' x >&2; " +
           "echo ' the end' >&2; exit 1\n",
       "[... " + std::to_string(5 + x_count + 9 - shown) + " octets omis ...]\n" +
           std::string(shown - 9, 'x') + " the end\n"},
      {"é cut in two",
       "yes 'é' | tr -d '\\n' | head -c " + std::to_string(2 * e_count) + " >&2; echo >&2; exit 1\n",
       "[... " + std::to_string(2 * e_count + 1 - shown + 1) + " octets omis ...]\n" +
           [&] {
             std::string text;
             for (std::size_t i = 0; i < (shown - 1) / 2; ++i) text += "é";
             return text + "\n";
           }()},
  };
  for (const auto& c : cases) {
    use_script_as_java(params_, dir_ / "chatty-java", c.script);
    auto started = spawn_game(params_, watch_);
    ASSERT_FALSE(started.has_value()) << c.label;
    EXPECT_EQ(started.error().output.size(), c.output.size()) << c.label;
    EXPECT_TRUE(started.error().output == c.output)
        << c.label << ": " << started.error().output.substr(0, 80);
  }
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
