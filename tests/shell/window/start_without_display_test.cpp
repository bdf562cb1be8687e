// The launcher started where there is no display at all.
#include <gtest/gtest.h>

#include "support/program.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

TEST(StartWithoutDisplay, ExitsWithAFailureAndSaysSoOnStandardError) {
  test::TempDir home;
  // With these variables gone GTK finds no display to connect to, while the three added ones keep
  // the started program's files inside the temporary home.
  auto environment = test::environment_without({"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND", "XAUTHORITY"},
                                               {{"HOME", home.path().string()},
                                                {"XDG_CONFIG_HOME", (home / "config").string()},
                                                {"XDG_DATA_HOME", (home / "data").string()}});
  auto result = test::run_program({VELMORA_LAUNCHER_EXE}, environment);
  EXPECT_NE(result.exit_code, 0);
  // Only the beginning of the message is fixed; the reason after the colon may vary.
  EXPECT_TRUE(result.err.starts_with("erreur au lancement de l'application webkitgtk: ")) << result.err;
}

}  // namespace
}  // namespace velmora
