/*
 * Runs install processors as real child processes and checks what they received, what they left
 * behind and how failures are reported. Each step goes through the same stages: side filter,
 * progress text, check of its declared outputs, class path, child process, log, and a second check
 * of the outputs. Most tests use a real Java with a fake processor jar that obeys its arguments,
 * such as writing a file or exiting with a code; a shell script stands in where a JVM cannot end
 * that way. The lifetime test forks a launcher of its own and kills it.
 */
#include "forge_install/processors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "platform/crypto/digest.h"
#include "support/fake_server.h"
#include "support/orphans.h"
#include "support/progress_recorder.h"
#include "support/rendezvous.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::forge_install {
namespace {

namespace stdfs = std::filesystem;

// The coordinate and the path below name the same jar: the path is where the coordinate lands both
// in the installer's `maven/` folder and in the libraries folder.
constexpr const char* processor_coordinate = "velmora:fake-processor:1";
constexpr const char* processor_path = "velmora/fake-processor/1/fake-processor-1.jar";
constexpr const char* asm_path = "org/ow2/asm/asm/9.6/asm-9.6.jar";

// A step that runs the fake processor. Unset `sides` means the step runs on the client too, which
// differs from a list that lacks `client`.
ProcessorEntry step(std::vector<std::string> args,
                    std::optional<std::vector<std::string>> sides = std::nullopt,
                    std::vector<std::string> classpath = {}) {
  ProcessorEntry entry;
  entry.sides = std::move(sides);
  entry.jar = processor_coordinate;
  entry.classpath = std::move(classpath);
  entry.args = std::move(args);
  return entry;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Splits at line feeds and keeps empty lines; text after the last line feed is dropped, so `a\nb`
// gives just `a`.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

// `run_` points to `context_` and `libraries_`, and `context_` to the pool and the installer, so a
// test changes `run_` in place instead of building its own. The processor jar comes from the
// installer in memory, so the server sees requests only for other libraries.
class Processors : public testing::Test {
 protected:
  Processors() {
    context_.libraries_dir = dir_ / "libraries";
    context_.default_repository = server_.url() + "/maven/";
    context_.pool = &pool_;
    context_.installer = &installer_;
    run_.libraries = &context_;
    run_.game_dir = dir_.path();
    run_.work_dir = dir_ / "forge_cache" / "forge-1.20.1-47.2.0";
    run_.installer_path = run_.work_dir / "installer.jar";
    // This file is not created: the steps are handed its path and never open it.
    run_.client_jar = dir_ / "versions" / "1.20.1" / "1.20.1.jar";
    run_.game_version = "1.20.1";
    run_.profile_libraries = &libraries_;
    run_.java = VELMORA_JAVA;
    run_.window = recorder_;
  }

  stdfs::path lib(std::string_view relative) const { return dir_ / "libraries" / relative; }
  // Logs are numbered from 0 by the step's position in the full list, skipped steps included.
  stdfs::path log(int position) const {
    return run_.work_dir / "processors" / ("processor-" + std::to_string(position) + ".log");
  }
  // A stand-in for Java: a shell script, for the endings a JVM cannot give itself.
  stdfs::path script(std::string_view body) {
    const stdfs::path path = dir_ / "bin" / "java";
    // Each call replaces the former script at the same path, and the execute permission set next
    // is what lets it be started in place of Java.
    test::write_text(path, "#!/bin/sh\n" + std::string(body) + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }
  auto run(const std::vector<ProcessorEntry>& processors, DataMap data = {}) {
    return run_install_processors(run_, processors, std::move(data));
  }

  test::FakeServer server_;
  test::TempDir dir_;
  http::TransferPool pool_;
  Installer installer_ = *Installer::open(test::build_zip(
      {{std::string("maven/") + processor_path, test::read_text(VELMORA_FAKE_PROCESSOR_JAR)}}));
  std::vector<ForgeLibrary> libraries_{{"org.ow2.asm:asm:9.6", server_.url() + "/repo/", std::nullopt}};
  LibraryContext context_;
  std::shared_ptr<test::ProgressRecorder> recorder_ = std::make_shared<test::ProgressRecorder>();
  ProcessorRun run_;
};

TEST_F(Processors, ClientStepsRunInOrderWithResolvedArgumentsAndLogs) {
  server_.get(std::string("/repo/") + asm_path, test::Reply{200, "asm", "application/java-archive"});
  const stdfs::path record = dir_ / "record.txt";
  const stdfs::path output = dir_ / "out.txt";
  // The data map's `SIDE` and `ROOT` lose to the built-in values, `client` and the game folder.
  // `{NOPE}` is unknown and passes through unchanged, while the bracketed coordinate is fetched
  // and becomes a path. Of the four steps the second is for the server, and the third fails
  // because `CLIENT` is not `client`.
  auto result = run({step({"--record", record.string(), "{SIDE}", "{ROOT}/x.txt", "{NOPE}", "{BINPATCH}",
                           "[org.ow2.asm:asm:9.6]", "--plain", "{MINECRAFT_JAR}", "{MINECRAFT_VERSION}",
                           "{INSTALLER}", "{LIBRARY_DIR}"},
                          std::vector<std::string>{"client", "server"}, {"org.ow2.asm:asm:9.6", "only:two"}),
                     step({"--output", output.string(), "server"}, std::vector<std::string>{"server"}),
                     step({"--output", output.string(), "last"}, std::vector<std::string>{"CLIENT"}),
                     step({"--output", output.string(), "sideless"})},
                    {{"SIDE", "server"}, {"ROOT", "/elsewhere"}, {"BINPATCH", "/extracted/p.lzma"}});
  ASSERT_TRUE(result) << result.error().text();

  // The numbers count all steps, so the texts go from 1/4 straight to 4/4.
  EXPECT_EQ(recorder_->texts(), (std::vector<std::string>{"Étape d'installation du modloader 1/4...",
                                                          "Étape d'installation du modloader 4/4..."}));
  // The last three steps name the same output file, so it is the missing logs below that prove the
  // middle two did not run.
  EXPECT_EQ(test::read_text(output), "sideless");
  EXPECT_TRUE(stdfs::exists(log(0)));
  EXPECT_FALSE(stdfs::exists(log(1)));
  EXPECT_FALSE(stdfs::exists(log(2)));
  // A silent step still gets a log: empty standard output, then the separator, then empty standard
  // error.
  EXPECT_EQ(test::read_text(log(3)), "\n--- stderr ---\n");

  const std::string game = dir_.path().string();
  // The fake processor records its class path on the first line and then one argument per line.
  // The class path starts with the processor's own jar, and `only:two`, which has no path, is left
  // out.
  EXPECT_EQ(
      lines(test::read_text(record)),
      (std::vector<std::string>{lib(processor_path).string() + ":" + lib(asm_path).string(), "--record",
                                record.string(), "client", game + "/x.txt", "{NOPE}", "/extracted/p.lzma",
                                lib(asm_path).string(), "--plain", run_.client_jar.string(), "1.20.1",
                                run_.installer_path.string(), (dir_ / "libraries").string()}));
  EXPECT_EQ(test::read_text(lib(asm_path)), "asm");
}

// A step's class path is fetched at once: the Maven answers only once every
// library waits; the class path keeps its order, a coordinate without a path
// left out.
TEST_F(Processors, TheClassPathIsFetchedAllAtOnce) {
  const std::vector<std::string> coordinates{"a:one:1", "a:two:1", "a:three:1"};
  // No answer is given before all three requests are waiting, so fetching one library after
  // another could not get past the first.
  test::Rendezvous rendezvous(coordinates.size(), test::Reply{200, "jar", "application/java-archive"});
  std::vector<std::string> expected{lib(processor_path).string()};
  for (const std::string& coordinate : coordinates) {
    // Cuts the artifact out of the coordinate: `a:one:1` has 7 characters, so 3 are taken from
    // position 2, giving `one`.
    const std::string name = coordinate.substr(2, coordinate.size() - 4);
    const std::string path = "a/" + name + "/1/" + name + "-1.jar";
    server_.on("GET", "/maven/" + path, [&](const test::RecordedRequest&) { return rendezvous.answer(); });
    expected.push_back(lib(path).string());
  }
  std::vector<std::string> classpath = coordinates;
  // The coordinate without a path goes in the middle, where leaving it out could disturb the order
  // of the others.
  classpath.insert(classpath.begin() + 1, "only:two");
  const stdfs::path record = dir_ / "record.txt";
  auto result = run({step({"--record", record.string()}, std::nullopt, classpath)});
  ASSERT_TRUE(result) << result.error().text();
  // All three requests were waiting at the same moment.
  EXPECT_EQ(rendezvous.most(), coordinates.size());
  std::string joined = expected.front();
  for (std::size_t i = 1; i < expected.size(); ++i) joined += ":" + expected[i];
  EXPECT_EQ(lines(test::read_text(record)).front(), joined);
}

TEST_F(Processors, AFailingStepKeepsItsLogAndStopsTheRun) {
  const stdfs::path output = dir_ / "out.txt";
  // The log is written before the exit code is turned into an error, so it holds both streams of
  // the failed step.
  auto result = run({step({"--stdout", "partial out", "--stderr", "trace", "--exit", "3"}),
                     step({"--output", output.string(), "never"})});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(),
            "l'étape d'installation \"velmora:fake-processor:1\" a échoué (code de sortie "
            "3) — voir les logs dans forge_cache/");
  EXPECT_EQ(test::read_text(log(0)), "partial out\n--- stderr ---\ntrace");
  EXPECT_FALSE(stdfs::exists(output));
  EXPECT_FALSE(stdfs::exists(log(1)));
  // The second step was not even announced.
  EXPECT_EQ(recorder_->texts().size(), 1u);
}

TEST_F(Processors, AStepFloodingStandardErrorStillEnds) {
  // One MiB is far more than a pipe holds. A runner that read standard output to its end first
  // would leave the child blocked on standard error, and both would wait forever.
  auto result = run({step({"--stderr-bulk", "1048576", "--stdout", "done"})});
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(test::read_text(log(0)), "done\n--- stderr ---\n" + std::string(1048576, 'e'));
}

TEST_F(Processors, EndingsThatAreNotAnExitCode) {
  struct Case {
    const char* name;
    const char* script;
    std::chrono::milliseconds limit;
    std::string text;
    bool logged;
  };
  const std::string failed = "l'étape d'installation \"velmora:fake-processor:1\" a échoué (code de sortie ";
  // A signal is reported by its number and its output is kept, while a step stopped at its time
  // limit has no code to show, hence `inconnu`, and writes no log. `exec` makes `sleep` replace
  // the shell, so ending the process leaves no child of the script behind.
  const std::vector<Case> cases{
      {"killed by a signal", "echo before; kill -9 $$", std::chrono::minutes(10),
       failed + "signal 9) — voir les logs dans forge_cache/", true},
      {"past its time limit", "exec sleep 600", std::chrono::milliseconds(300),
       failed + "inconnu) — voir les logs dans forge_cache/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log of the previous case would otherwise be mistaken for one written by this case.
    stdfs::remove_all(run_.work_dir);
    run_.java = script(c.script);
    run_.time_limit = c.limit;
    auto result = run({step({})});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), c.text);
    EXPECT_EQ(stdfs::exists(log(0)), c.logged);
    if (c.logged) {
      // `echo` ends its text with a line feed and the separator begins with one, hence the blank
      // line.
      EXPECT_EQ(test::read_text(log(0)), "before\n\n--- stderr ---\n");
    }
  }
}

TEST_F(Processors, FailuresBeforeTheProcessRuns) {
  run_.java = dir_ / "no-such-java";
  // The server step is skipped, so the step that fails to start has position 1; with no process
  // there is no log either.
  auto missing_java = run({step({"--stdout", "x"}, std::vector<std::string>{"server"}), step({})});
  ASSERT_FALSE(missing_java);
  EXPECT_EQ(missing_java.error().kind, ForgeInstallError::Kind::disk);
  EXPECT_FALSE(stdfs::exists(log(1)));

  ProcessorEntry bad_jar = step({});
  bad_jar.jar = "velmora:fake-processor";
  // Java is still missing here, so the coordinate error shows that the jar is resolved before the
  // process is started.
  auto invalid = run({bad_jar});
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().text(),
            "erreur de parsing: coordonnée de processor invalide: velmora:fake-processor");
}

TEST_F(Processors, NothingToRunStillPreparesTheLogFolder) {
  // One list is empty and the other is emptied by the side filter; both must succeed and show no
  // progress text.
  for (const auto& processors : std::vector<std::vector<ProcessorEntry>>{
           {},
           {step({}, std::vector<std::string>{"server"}), step({}, std::vector<std::string>{"CLIENT"})}}) {
    stdfs::remove_all(run_.work_dir);
    run_.java = dir_ / "no-such-java";  // would fail if anything started
    auto result = run(processors);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_TRUE(stdfs::is_directory(run_.work_dir / "processors"));
  }
  EXPECT_TRUE(recorder_->texts().empty());
}

// A step that exits 0 has done its work only when each file it declares is
// there with its SHA-1 (either case); one of other bytes is removed, one
// written right stays, and the step's log stays either way.
TEST_F(Processors, AStepsDeclaredOutputsMustBeThereWithTheirSha1) {
  const std::string slim_path = "net/minecraft/client/1.20.1/client-1.20.1-slim.jar";
  const std::string extra_path = "net/minecraft/client/1.20.1/client-1.20.1-extra.jar";
  const stdfs::path slim = lib(slim_path), extra = lib(extra_path);
  const std::string sound = crypto::sha1_hex("sound");
  // A digest can come from the data map without quotes or stand in the step itself between single
  // quotes; both forms are used below.
  const DataMap data{{"MC_SLIM", slim.string()}, {"MC_SLIM_SHA", sound}, {"MC_EXTRA", extra.string()}};
  const std::string failed = "l'étape d'installation \"velmora:fake-processor:1\" ";
  const std::string logs = " — voir les logs dans forge_cache/";
  // One run of a single step: its arguments, the outputs it declares, and what must be on disk
  // afterwards.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> outputs;
    std::string text;                        // the error, none for a success
    std::optional<std::string> slim, extra;  // what stays there
  };
  // An output may be named by a data key or by a bracketed coordinate; in the first case
  // `[net.minecraft:client:1.20.1:extra]` is the very path held by `MC_EXTRA`. In the second case
  // only the slim jar has wrong bytes, so it alone is removed and the extra jar stays.
  const std::vector<Case> cases{
      {"right, the digest in upper case",
       {"--output", "{MC_SLIM}", "sound", "--output", "{MC_EXTRA}", "sound"},
       {{"{MC_SLIM}", "{MC_SLIM_SHA}"}, {"[net.minecraft:client:1.20.1:extra]", "'" + upper(sound) + "'"}},
       "",
       "sound",
       "sound"},
      {"other bytes",
       {"--output", "{MC_SLIM}", "other", "--output", "{MC_EXTRA}", "sound"},
       {{"{MC_SLIM}", "{MC_SLIM_SHA}"}, {"{MC_EXTRA}", "'" + sound + "'"}},
       failed + "a écrit " + slim.string() + " avec une empreinte SHA-1 inattendue (attendue " + sound +
           ", reçue " + crypto::sha1_hex("other") + ")" + logs,
       std::nullopt,
       "sound"},
      {"nothing written",
       {"--stdout", "done"},
       {{"{MC_SLIM}", "{MC_SLIM_SHA}"}},
       failed + "n'a pas écrit " + slim.string() + logs,
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Files from the last case must go, since a step whose outputs are already right is skipped.
    // The processor jar goes with them and is taken from the installer again.
    stdfs::remove_all(dir_ / "libraries");
    stdfs::remove_all(run_.work_dir);
    stdfs::create_directories(slim.parent_path());  // as the data values' resolution leaves it
    ProcessorEntry entry = step(c.args);
    entry.outputs = c.outputs;
    auto result = run({entry}, data);
    if (c.text.empty()) {
      ASSERT_TRUE(result) << result.error().text();
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().text(), c.text);
    }
    EXPECT_TRUE(stdfs::exists(log(0)));
    EXPECT_EQ(stdfs::exists(slim), c.slim.has_value());
    if (c.slim) {
      EXPECT_EQ(test::read_text(slim), *c.slim);
    }
    if (c.extra) {
      EXPECT_EQ(test::read_text(extra), *c.extra);
    }
  }
}

// A step whose declared files are all there with their SHA-1 is not run
// again (its text still comes); one with a file of other bytes runs.
TEST_F(Processors, AStepWhoseOutputsAreAllRightAlreadyIsNotRun) {
  const stdfs::path slim = lib("net/minecraft/client/1.20.1/client-1.20.1-slim.jar");
  const stdfs::path extra = lib("net/minecraft/client/1.20.1/client-1.20.1-extra.jar");
  test::write_text(slim, "slim");
  test::write_text(extra, "old extra");
  const stdfs::path first = dir_ / "first.txt", second = dir_ / "second.txt";
  ProcessorEntry done = step({"--record", first.string()});
  // The quoted digest is in upper case, so the check made before a step ignores case just like the
  // one made after it.
  done.outputs = {{"{MC_SLIM}", "'" + upper(crypto::sha1_hex("slim")) + "'"}};
  ProcessorEntry stale = step({"--record", second.string(), "--output", "{MC_EXTRA}", "extra"});
  // The slim jar already matches but the extra jar holds `old extra`, and one mismatch is enough
  // to run the whole step.
  stale.outputs = {{"{MC_SLIM}", "'" + crypto::sha1_hex("slim") + "'"},
                   {"{MC_EXTRA}", "'" + crypto::sha1_hex("extra") + "'"}};
  auto result = run({done, stale}, {{"MC_SLIM", slim.string()}, {"MC_EXTRA", extra.string()}});
  ASSERT_TRUE(result) << result.error().text();
  // The record file is written by the processor itself, so its absence shows that no process was
  // started for the first step.
  EXPECT_FALSE(stdfs::exists(first));
  EXPECT_FALSE(stdfs::exists(log(0)));
  EXPECT_TRUE(stdfs::exists(second));
  EXPECT_EQ(test::read_text(extra), "extra");
  EXPECT_EQ(recorder_->texts(), (std::vector<std::string>{"Étape d'installation du modloader 1/2...",
                                                          "Étape d'installation du modloader 2/2..."}));
}

// An output that names no file in the libraries folder cannot be checked
// (nor removed): the step does not run.
TEST_F(Processors, AnOutputOutsideTheLibrariesIsRefusedBeforeTheStepRuns) {
  const stdfs::path record = dir_ / "record.txt";
  for (const std::string& name :
       {(dir_ / "elsewhere.jar").string(), std::string("{UNKNOWN}"),
        (dir_ / "libraries" / ".." / "up.jar").string(), std::string("[only:two]")}) {
    SCOPED_TRACE(name);
    ProcessorEntry entry = step({"--record", record.string()});
    entry.outputs = {{name, "'" + crypto::sha1_hex("") + "'"}};
    auto result = run({entry});
    ASSERT_FALSE(result);
    // The message gives the output as the step wrote it, not as a resolved path.
    EXPECT_EQ(result.error().text(),
              "erreur de parsing: sortie de processor invalide: " + name + " (velmora:fake-processor:1)");
    EXPECT_FALSE(stdfs::exists(record));
  }
}

// The "launcher" of the test below: a forked copy of the test process that
// builds the install run itself (no thread of the parent comes with a fork)
// and runs one step, a stand-in Java that writes its pid and sleeps.
[[noreturn]] void run_one_sleeping_step(const stdfs::path& dir, const stdfs::path& pid_file) {
  // The script writes its own pid first, so the parent can tell that the step is running and knows
  // which process to watch.
  const stdfs::path java = dir / "bin" / "java";
  test::write_text(java, "#!/bin/sh\n" + test::write_pid_then(pid_file, "sleep 600") + "\n");
  ::chmod(java.c_str(), 0755);
  http::TransferPool pool;
  const Installer installer = *Installer::open(test::build_zip(
      {{std::string("maven/") + processor_path, test::read_text(VELMORA_FAKE_PROCESSOR_JAR)}}));
  const std::vector<ForgeLibrary> libraries;
  // The processor jar is in the installer, so this repository address is not needed.
  LibraryContext context{dir / "libraries", "http://127.0.0.1:1/maven/", &pool, &installer};
  ProcessorRun run;
  run.libraries = &context;
  run.game_dir = dir;
  run.work_dir = dir / "forge_cache" / "forge-1.20.1-47.2.0";
  run.profile_libraries = &libraries;
  run.java = java;
  (void)run_install_processors(run, {step({})}, {});
  // Reached only if the step ends by itself. The forked copy must not return into the test
  // framework, or it would go on running the remaining tests; leaving this way also skips exit
  // handlers and destructors of static objects.
  std::_Exit(0);
}

// An install step left running would write into "forge_cache" and the
// libraries beside the next start's: a launcher killed outright takes its
// running step with it.
TEST(ProcessorLifetime, AStepEndsWithinASecondOfTheLauncherKilledOutright) {
  test::TempDir dir;
  const stdfs::path pid_file = dir / "step.pid";
  // The step loses its parent when the launcher dies. Adopting orphans beforehand makes this
  // process its new parent, so its end can be observed.
  ASSERT_TRUE(test::adopt_orphans());
  const pid_t launcher = ::fork();
  ASSERT_GE(launcher, 0);
  // The child does not come back from this call, so the lines below run in the parent alone.
  if (launcher == 0) run_one_sleeping_step(dir.path(), pid_file);

  const pid_t step = test::written_pid(pid_file);
  // The kill comes before the check of the step's pid, because stopping at a failed check first
  // would leave the launcher running.
  ASSERT_TRUE(test::kill_outright(launcher));
  ASSERT_GT(step, 0) << "the step never started";
  EXPECT_TRUE(test::ended_within(step, std::chrono::seconds(1))) << "the step outlived the launcher";
}

TEST(DataRefs, FillsKnownKeysOnly) {
  const DataMap data{{"A", "alpha"}, {"PATH", "/x/y"}, {"EMPTY", ""}};
  // Keys are matched exactly, so `{a}` stays although `A` is known, and an unclosed `{A` is plain
  // text. A known key is replaced wherever it stands, several times if need be: `{A}{A}-{A}` gives
  // `alphaalpha-alpha`.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"{A}", "alpha"},
      {"{A}{A}-{A}", "alphaalpha-alpha"},
      {"{PATH}/file.txt", "/x/y/file.txt"},
      {"{a}", "{a}"},
      {"{B}", "{B}"},
      {"{A", "{A"},
      {"x{EMPTY}y", "xy"},
      {"--plain", "--plain"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(substitute_data_refs(text, data), expected) << text;
}

}  // namespace
}  // namespace velmora::forge_install
