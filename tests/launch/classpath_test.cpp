#include "launch/classpath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/error.h"
#include "launch/params.h"

namespace velmora::launch {
namespace {

using Paths = std::vector<std::filesystem::path>;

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
    Paths classpath = c.in;
    dedupe_classpath(classpath);
    EXPECT_EQ(classpath, c.out);
  }
}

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
