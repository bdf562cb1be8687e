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
      {{"./a.jar", "a.jar"}, {"./a.jar", "a.jar"}},  // only a leading "." of a relative path counts
      {{"/l/A.jar", "/l/a.jar"}, {"/l/A.jar", "/l/a.jar"}},  // letter case counts
      {{"/l/x-1.jar", "/l/x-2.jar"}, {"/l/x-1.jar", "/l/x-2.jar"}},
      {{"/v/c.jar", "/l/lib.jar", "/l/loader.jar", "/l/lib.jar"}, {"/v/c.jar", "/l/lib.jar", "/l/loader.jar"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    Paths classpath = c.in;
    dedupe_classpath(classpath);
    EXPECT_EQ(classpath, c.out);
  }
}

TEST(LaunchErrorText, ShowsTheCodeOrTheSignal) {
  const LaunchError spawn{LaunchError::Kind::spawn, "No such file or directory (os error 2)", {}, {}};
  EXPECT_EQ(spawn.text(), "erreur au lancement du processus: No such file or directory (os error 2)");
  const LaunchError code{LaunchError::Kind::exited_early, {}, {process::ExitStatus::Kind::code, 1}, "boom\n"};
  EXPECT_EQ(code.text(), "le jeu a quitté immédiatement après le lancement (code 1). Sortie Java :\nboom\n");
  const LaunchError signal{LaunchError::Kind::exited_early, {}, {process::ExitStatus::Kind::signal, 11}, ""};
  EXPECT_EQ(signal.text(), "le jeu a quitté immédiatement après le lancement (code signal 11). Sortie Java :\n");
}

}  // namespace
}  // namespace velmora::launch
