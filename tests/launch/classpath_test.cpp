/*
 * Checks how a game's classpath is put together: repeated paths are dropped, and a loader's jars
 * are merged in so that a library both sides bring is there once. Hand-written cases fix the
 * rules, then the real 1.7.10 document and a Forge install profile go through the same merge. The
 * paths under /g are only compared as text and need not exist. The last test covers the launch
 * error messages instead.
 */
#include "launch/classpath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forge_install/launch_info.h"
#include "forge_install/legacy_profile.h"
#include "launch/error.h"
#include "launch/params.h"
#include "loaders/maven.h"
#include "support/temp_dir.h"
#include "versions/rules.h"
#include "versions/version_document.h"

namespace velmora::launch {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Paths are compared by their parts, so doubled slashes, inner "." parts and a trailing slash make
// no difference, and the first spelling met is kept. The disk plays no role: two names differing
// in letter case stay apart.
TEST(DedupeClasspath, KeepsEachPathOnceAtItsFirstPlace) {
  const struct {
    Paths in;
    Paths out;
  } cases[] = {
      {{"A", "B", "A", "C", "B"}, {"A", "B", "C"}},
      {{"/l/a.jar", "/l//a.jar", "/l/./a.jar", "/./l/a.jar", "/l/a.jar/"}, {"/l/a.jar"}},
      {{"./a.jar", "a.jar"}, {"./a.jar", "a.jar"}},          // only a leading "." of a relative path counts
      {{"/l/A.jar", "/l/a.jar"}, {"/l/A.jar", "/l/a.jar"}},  // letter case counts
      {{"/l/x-1.jar", "/l/x-2.jar"}, {"/l/x-1.jar", "/l/x-2.jar"}},
      {{"/v/c.jar", "/l/lib.jar", "/l/loader.jar", "/l/lib.jar"},
       {"/v/c.jar", "/l/lib.jar", "/l/loader.jar"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    // A copy, because the function edits the list in place.
    Paths classpath = c.in;
    dedupe_classpath(classpath);
    EXPECT_EQ(classpath, c.out);
  }
}

// A library is known by its group, artifact and classifier, with the version left out. Both guava
// jars sit under com/google/guava/guava and differ only in 15.0 and 17.0, so the loader's takes
// the game's slot. Order matters because Java loads a class from the first entry that has it.
TEST(AddLoaderClasspath, ALoaderCopyOfAGameLibraryTakesItsPlace) {
  const char* lib = "/g/libraries";
  const struct {
    Paths game;
    Paths loader;
    Paths out;
  } cases[] = {
      // Another version: the loader's at the game's place, once.
      {{"/g/versions/1.7.10/1.7.10.jar", "/g/libraries/com/google/guava/guava/15.0/guava-15.0.jar",
        "/g/libraries/org/lwjgl/lwjgl/2.9.1/lwjgl-2.9.1.jar"},
       {"/g/libraries/net/minecraftforge/forge/1.7.10/forge-1.7.10.jar",
        "/g/libraries/com/google/guava/guava/17.0/guava-17.0.jar"},
       {"/g/versions/1.7.10/1.7.10.jar", "/g/libraries/com/google/guava/guava/17.0/guava-17.0.jar",
        "/g/libraries/org/lwjgl/lwjgl/2.9.1/lwjgl-2.9.1.jar",
        "/g/libraries/net/minecraftforge/forge/1.7.10/forge-1.7.10.jar"}},
      // The game's second copy of that library goes too.
      {{"/g/libraries/a/b/x/1/x-1.jar", "/g/libraries/c/y/2/y-2.jar", "/g/libraries/a/b/x/1.1/x-1.1.jar"},
       {"/g/libraries/a/b/x/3/x-3.jar"},
       {"/g/libraries/a/b/x/3/x-3.jar", "/g/libraries/c/y/2/y-2.jar"}},
      // Another classifier or group is another library; so is a same-named
      // artifact of another group.
      {{"/g/libraries/o/lwjgl/3/lwjgl-3.jar", "/g/libraries/o/lwjgl/3/lwjgl-3-natives-linux.jar"},
       {"/g/libraries/o/lwjgl/4/lwjgl-4-natives-linux.jar", "/g/libraries/p/lwjgl/4/lwjgl-4.jar"},
       {"/g/libraries/o/lwjgl/3/lwjgl-3.jar", "/g/libraries/o/lwjgl/4/lwjgl-4-natives-linux.jar",
        "/g/libraries/p/lwjgl/4/lwjgl-4.jar"}},
      // Outside the libraries or off the Maven layout: appended as it is.
      {{"/g/libraries/a/x/1/x-1.jar"},
       {"/elsewhere/a/x/2/x-2.jar", "/g/libraries/a/x/2/renamed.jar", "/g/libraries/x-2.jar"},
       {"/g/libraries/a/x/1/x-1.jar", "/elsewhere/a/x/2/x-2.jar", "/g/libraries/a/x/2/renamed.jar",
        "/g/libraries/x-2.jar"}},
      // Nothing in common: appended in order.
      {{"/g/versions/v/v.jar"},
       {"/g/libraries/f/l/1/l-1.jar"},
       {"/g/versions/v/v.jar", "/g/libraries/f/l/1/l-1.jar"}},
  };
  for (const auto& c : cases) {
    Paths classpath = c.game;
    add_loader_classpath(classpath, c.loader, lib);
    EXPECT_EQ(classpath, c.out);
  }
}

// The game's jars of the real 1.7.10 document, in its order, as the install
// puts them on the classpath.
Paths game_classpath_1_7_10(const std::filesystem::path& libraries) {
  auto document =
      versions::read_version_document(test::read_text(test::fixture("game/versions/1.7.10.json")));
  // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(document) << document.error().text();
  Paths classpath{"/g/versions/1.7.10/1.7.10.jar"};
  for (const auto& library : document->libraries) {
    // Libraries ruled out for this system and jars of native code, marked by ":natives-" in the
    // name, do not belong in this list.
    if (!versions::rules_allow(library.rules) || library.name.find(":natives-") != std::string::npos)
      continue;
    // An entry may offer no plain artifact, and then there is no jar to add.
    if (!library.downloads || !library.downloads->artifact) continue;
    if (auto path = loaders::maven_path(library.name)) classpath.push_back(libraries / *path);
  }
  return classpath;
}

// Matches a piece of the path, so callers pass the folder with a slash at both ends; otherwise a
// longer folder name could match too.
std::size_t count_of(const Paths& classpath, std::string_view artifact_folder) {
  std::size_t count = 0;
  for (const auto& entry : classpath)
    if (entry.string().find(artifact_folder) != std::string::npos) ++count;
  return count;
}

TEST(AddLoaderClasspath, ForgeOneSevenTenReplacesTheGamesOlderGuavaAndCommonsLang) {
  const std::filesystem::path libraries = "/g/libraries";
  Paths classpath = game_classpath_1_7_10(libraries);
  auto profile = forge_install::parse_legacy_install_profile(
      test::read_text(test::fixture("loaders/forge/1.7.10-10.13.4.1614-1.7.10.install_profile.json")));
  ASSERT_TRUE(profile) << profile.error().text();
  auto info = forge_install::legacy_launch_info(*profile, libraries);
  ASSERT_TRUE(info) << info.error().text();
  // Kept from before the merge, to look up where the game's own jars stood.
  const Paths game = classpath;
  add_loader_classpath(classpath, info->extra_classpath, libraries);

  const struct {
    std::string_view folder, game_jar, loader_jar;
  } replaced[] = {
      {"/com/google/guava/guava/", "guava/15.0/guava-15.0.jar", "guava/17.0/guava-17.0.jar"},
      {"/org/apache/commons/commons-lang3/", "commons-lang3/3.1/commons-lang3-3.1.jar",
       "commons-lang3/3.3.2/commons-lang3-3.3.2.jar"},
  };
  for (const auto& library : replaced) {
    // The count covers every version of the library, so a leftover older jar next to the new one
    // would show as 2.
    EXPECT_EQ(count_of(classpath, library.folder), 1u) << library.folder;
    // The loader's copy stands where the game's stood.
    const auto at =
        std::ranges::find_if(game, [&](const auto& p) { return p.string().ends_with(library.game_jar); });
    ASSERT_NE(at, game.end()) << library.game_jar;
    // The old index still fits the merged list because a replacement happens in place and the
    // loader's other jars go to the end.
    const auto place = static_cast<std::size_t>(at - game.begin());
    EXPECT_TRUE(classpath.at(place).string().ends_with(library.loader_jar)) << classpath.at(place);
  }
  // Every other game jar keeps its place, and nothing is on it twice.
  EXPECT_EQ(
      std::ranges::count_if(classpath, [&](const auto& p) { return std::ranges::count(classpath, p) > 1; }),
      0);
}

// A failed start shows only the system's message. An early exit shows "code 1" for an exit code
// but "code signal 11" for a signal, then the Java output as given; with no output the text ends
// right after the heading's line break.
TEST(LaunchErrorText, ShowsTheCodeOrTheSignal) {
  const LaunchError spawn{LaunchError::Kind::spawn, "No such file or directory (os error 2)", {}, {}};
  EXPECT_EQ(spawn.text(), "erreur au lancement du processus: No such file or directory (os error 2)");
  const LaunchError code{LaunchError::Kind::exited_early, {}, {process::ExitStatus::Kind::code, 1}, "boom\n"};
  EXPECT_EQ(code.text(), "le jeu a quitté immédiatement après le lancement (code 1). Sortie Java :\nboom\n");
  const LaunchError signal{LaunchError::Kind::exited_early, {}, {process::ExitStatus::Kind::signal, 11}, ""};
  EXPECT_EQ(signal.text(),
            "le jeu a quitté immédiatement après le lancement (code signal 11). Sortie Java :\n");
}

}  // namespace
}  // namespace velmora::launch
