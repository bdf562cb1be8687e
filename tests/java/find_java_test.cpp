/*
 * Runs find_java against small shell scripts that pose as Java programs, reached through PATH or
 * through the folders given as search roots. Each fake prints a version banner and adds a line to
 * a run log, so the tests can check which runtime wins and also how often one was started. PATH
 * has to be replaced before the search, because the program name is looked up there, and must stay
 * replaced while a bare "java" result is still in use. One test depends on the Java 17 installed
 * on the machine.
 */
#include "java/find_java.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace velmora::java {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;

// PATH for one test; each test runs in a process of its own.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() {
    if (old_) ::setenv("PATH", old_->c_str(), 1);
  }

 private:
  // A copy, because setenv may invalidate the pointer getenv returned; empty when PATH was not
  // set.
  std::optional<std::string> old_;
};

// A fake "java": prints `banner` on its error stream and notes each run.
void fake_java(const stdfs::path& path, const std::string& banner, const stdfs::path& runs) {
  // The run log's path and the banner stand in single quotes in the script, so neither may contain
  // one; the banner's double quotes pass through. Only echo is used, which the shell has built in,
  // so the script works with PATH cut down to the test folder.
  test::write_text(path, "#!/bin/sh\necho run >> '" + runs.string() + "'\necho '" + banner + "' >&2\n");
  ::chmod(path.c_str(), 0755);
}

std::string banner(const std::string& version) { return "openjdk version \"" + version + "\" 2024-01-16"; }

std::size_t runs_of(const stdfs::path& runs) {
  const std::string text = test::read_text(runs);
  std::size_t count = 0;
  // Each run appends one line with "run" in it, so the number of matches is the number of starts.
  for (std::size_t at = text.find("run"); at != std::string::npos; at = text.find("run", at + 1)) ++count;
  return count;
}

// Describes one fake to create; entry is ignored when root is "path".
struct Runtime {
  std::string root;   // "path" for the one on PATH, else the root folder's name
  std::string entry;  // the root's entry
  std::string version;
};

struct Selection {
  const char* name;
  std::uint32_t required;
  std::vector<Runtime> runtimes;
  std::optional<std::string> chosen;  // "java", "root/entry", or none
};

// Gtest calls this to print the parameter when a test fails; without it the output would be raw
// bytes.
void PrintTo(const Selection& s, std::ostream* out) { *out << s.name; }

class FindJava : public testing::TestWithParam<Selection> {};

TEST_P(FindJava, ChoosesTheBestMatch) {
  const Selection& selection = GetParam();
  test::TempDir dir;
  const stdfs::path runs = dir / "runs";
  JavaSearch search;
  // Both roots are always given although many cases create only one or neither, so a root that
  // does not exist must be passed over quietly.
  search.roots = {dir / "first", dir / "second"};
  for (const Runtime& runtime : selection.runtimes) {
    const stdfs::path program =
        runtime.root == "path" ? dir / "bin" / "java" : dir / runtime.root / runtime.entry / "bin" / "java";
    fake_java(program, banner(runtime.version), runs);
  }
  // Only the test's own bin folder is on PATH, which keeps the machine's real Java out of the
  // choice.
  ScopedPath path((dir / "bin").string());

  auto found = find_java(selection.required, search);
  if (!selection.chosen) {
    ASSERT_FALSE(found.has_value()) << found->path;
    EXPECT_EQ(found.error().required, selection.required);
    return;
  }
  ASSERT_TRUE(found.has_value());
  // A runtime found through PATH is reported as the bare name "java", one from a root by its full
  // path.
  const stdfs::path expected =
      *selection.chosen == "java" ? stdfs::path("java") : dir / *selection.chosen / "bin" / "java";
  EXPECT_EQ(found->path, expected);
  // Probing the result again needs the replaced PATH, since "java" is resolved through it.
  EXPECT_EQ(java_major_version(found->path), found->major);
}

// An exact major version wins wherever it stands; failing that, the smallest newer one; on a tie,
// the one on PATH. With 17 required, 21 on PATH loses to 17 in a root, and 18 beats 21. The case
// names become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Candidates, FindJava,
    testing::Values(
        Selection{"ExactOnPath", 17, {{"path", "", "17.0.9"}, {"first", "jdk", "17.0.1"}}, "java"},
        Selection{
            "ExactBeatsNewer", 17, {{"path", "", "21.0.1"}, {"second", "jdk17", "17.0.2"}}, "second/jdk17"},
        Selection{
            "PathFirstOnEqualVersions", 17, {{"path", "", "21.0.1"}, {"first", "jdk21", "21.0.2"}}, "java"},
        Selection{"SmallestNewer",
                  17,
                  {{"first", "jdk21", "21.0.1"}, {"second", "jdk18", "18.0.2"}},
                  "second/jdk18"},
        Selection{"OlderNeverChosen",
                  17,
                  {{"first", "jdk8", "1.8.0_392"}, {"second", "jdk11", "11.0.20"}},
                  std::nullopt},
        Selection{"LegacyBannerIsMajor8",
                  8,
                  {{"first", "jdk11", "11.0.20"}, {"second", "jdk8", "1.8.0_392"}},
                  "second/jdk8"},
        Selection{"UnreadableVersionIsNoCandidate",
                  21,
                  {{"path", "", "21-ea"}, {"first", "jdk22", "22"}},
                  "first/jdk22"},
        Selection{"NothingAtAll", 17, {}, std::nullopt}),
    [](const testing::TestParamInfo<Selection>& info) { return std::string(info.param.name); });

TEST(FindJavaRoots, ExactOnPathLooksAtNoRoot) {
  test::TempDir dir;
  const stdfs::path runs = dir / "runs";
  // A log of its own for the root's fake, so that its starts are counted apart from those of the
  // one on PATH.
  const stdfs::path root_runs = dir / "root-runs";
  fake_java(dir / "bin" / "java", banner("17.0.9"), runs);
  fake_java(dir / "root" / "jdk" / "bin" / "java", banner("17.0.9"), root_runs);
  ScopedPath path((dir / "bin").string());
  JavaSearch search;
  search.roots = {dir / "root"};
  EXPECT_EQ(find_java(17, search)->path, stdfs::path("java"));
  EXPECT_EQ(runs_of(runs), 1u);
  EXPECT_EQ(runs_of(root_runs), 0u);
}

TEST(FindJavaRoots, SkipsBrokenEntriesAndProbesEachRealFileOnce) {
  test::TempDir dir;
  const stdfs::path runs = dir / "runs";
  const stdfs::path root = dir / "root";
  fake_java(root / "jdk" / "bin" / "java", banner("21.0.1"), runs);
  stdfs::create_directory_symlink(root / "jdk", root / "jdk-alias");  // the same runtime under two names
  test::write_text(root / "plain-file", "not a runtime");
  stdfs::create_directories(root / "empty-folder");
  // This banner has no quotes around the version, so it yields no major version and the entry is
  // passed over.
  test::write_text(root / "quiet" / "bin" / "java", "#!/bin/sh\necho 'openjdk version 21' >&2\n");
  ::chmod((root / "quiet" / "bin" / "java").c_str(), 0755);
  ScopedPath path((dir / "no-bin").string());

  JavaSearch search;
  search.roots = {dir / "missing-root", root};
  auto found = find_java(17, search);
  ASSERT_TRUE(found.has_value());
  // Folder iteration has no fixed order, so either name of the linked runtime may be met first.
  EXPECT_TRUE(found->path == root / "jdk" / "bin" / "java" ||
              found->path == root / "jdk-alias" / "bin" / "java")
      << found->path;
  EXPECT_EQ(runs_of(runs), 1u);
}

TEST(FindJavaRoots, AProbeThatHangsIsNoCandidate) {
  test::TempDir dir;
  const stdfs::path runs = dir / "runs";
  // The banner would be an exact match, so only the missing exit can rule this one out. exec makes
  // sleep take over the shell's process, and the full path is needed because PATH holds only the
  // test folder.
  test::write_text(dir / "bin" / "java",
                   "#!/bin/sh\necho 'openjdk version \"17.0.9\"' >&2\nexec /bin/sleep 60\n");
  ::chmod((dir / "bin" / "java").c_str(), 0755);
  fake_java(dir / "root" / "jdk" / "bin" / "java", banner("21.0.1"), runs);
  ScopedPath path((dir / "bin").string());
  JavaSearch search;
  search.roots = {dir / "root"};
  // One limit for both probes: far above what the good probe takes even on a
  // loaded machine (milliseconds), far below the hang (a minute).
  search.probe_limit = 5s;
  EXPECT_EQ(find_java(17, search)->path, dir / "root" / "jdk" / "bin" / "java");
}

TEST(FindJavaRoots, FindsTheRealJava17OfThisMachine) {
  const JavaSearch search = JavaSearch::from(services::Services::defaults());
  auto found = find_java(17, search);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->major, 17u);
  EXPECT_EQ(java_major_version(found->path), 17u);

  JavaSearch roots_only = search;
  // A name that exists nowhere takes PATH out of the search, so the second result has to come from
  // a default root.
  roots_only.program = "velmora-no-such-java";
  auto from_roots = find_java(17, roots_only);
  ASSERT_TRUE(from_roots.has_value());
  EXPECT_TRUE(from_roots->path.is_absolute()) << from_roots->path;
  EXPECT_EQ(java_major_version(from_roots->path), 17u);
}

TEST(JavaNotFoundText, NamesTheRequiredVersionTwice) {
  EXPECT_EQ(JavaNotFound{21}.text(),
            "aucune installation Java 21+ trouvée sur ce système. Installe un JDK 21 (par ex. Eclipse "
            "Temurin/Adoptium) et relance.");
}

}  // namespace
}  // namespace velmora::java
